#pragma once

// The home screen's header: its title, then select, the tools (fonts,
// image library, shortcuts, trash with its count, settings), import and new
// project. The tools run the program's actions; the trash, select and
// import buttons tell the page. In a window too narrow for one row the
// buttons wrap under the titles, so the header never widens the page.

#include "kit/Tr.h"
#include "home/HomeActions.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace vellumo {

class HomeHeader : public QWidget
{
    Q_OBJECT

public:
    // A missing action leaves its tool disabled.
    explicit HomeHeader(const HomeActions& actions, QWidget* parent = nullptr);

    QPushButton* newProjectButton() const { return m_newProject; }
    QPushButton* importButton() const { return m_import; }
    QPushButton* selectButton() const { return m_select; }
    QToolButton* trashButton() const { return m_trash; }

    // The projects in the trash and whether it is shown; the select button
    // while selecting may begin.
    void refresh(int trashCount, bool trashShown, bool selectShown);

signals:
    void trashClicked();
    void selectClicked();
    void importClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The count over the trash button's top right corner.
    void placeTrashBadge();

    QPushButton* m_newProject = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_select = nullptr;
    QToolButton* m_trash = nullptr;
    QLabel* m_trashBadge = nullptr;
};

// A button of the home screen: its object name, text and look.
QPushButton* homeButton(const char* objectName, Tr text, QWidget* parent, const char* variant = "ghost");
// Runs `action` when it is there; the button stays disabled otherwise.
void wireHomeButton(QPushButton* button, const std::function<void()>& action);

} // namespace vellumo
