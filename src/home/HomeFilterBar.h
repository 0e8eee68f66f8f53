#pragma once

// The home screen's filter bar: the search, the sort, the page size, the
// card size, the status buttons with their counts, the event filter with
// its searchable menu, and the content types. It reads the library model's
// filters and counts, writes the user's choices back to it, and hides while
// the library is empty. Its rules are in HomeFilterRules; the event menu's
// entries come from the publish-request flow.

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;

namespace vellumo {

class DossiersBibliotheque;
class FlowLayout;
class HomeLibraryModel;
class PublishRequestFlow;

class HomeFilterBar : public QWidget
{
    Q_OBJECT

public:
    HomeFilterBar(HomeLibraryModel& library, DossiersBibliotheque& folders, PublishRequestFlow& publishRequest,
        QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    QComboBox* sortBox() const { return m_sort; }
    QComboBox* pageSizeBox() const { return m_pageSize; }
    QSlider* cardSizeSlider() const { return m_cardSize; }
    QPushButton* eventFilterButton() const { return m_eventButton; }
    QWidget* eventMenu() const { return m_eventMenu; }

    // Shows the model's filters and counts anew.
    void refresh();
    // The event button's text and tip (they compose the chosen event's name).
    void refreshEventFilter();
    void openEventMenu();
    void closeEventMenu();

private:
    void refreshStatusButtons();

    HomeLibraryModel& m_library;
    DossiersBibliotheque& m_folders;
    PublishRequestFlow& m_publishRequest;
    QLineEdit* m_search = nullptr;
    QComboBox* m_sort = nullptr;
    QComboBox* m_pageSize = nullptr;
    QSlider* m_cardSize = nullptr;
    // The status buttons, then the event filter, wrapping.
    QWidget* m_chips = nullptr;
    FlowLayout* m_chipRow = nullptr;
    QList<QPushButton*> m_statusButtons;
    // What the status buttons showed when last made.
    QStringList m_statusShown;
    QList<QPushButton*> m_typeButtons;
    QPushButton* m_eventButton = nullptr;
    QPointer<QWidget> m_eventMenu;
};

} // namespace vellumo
