#pragma once

// The paging bar under the home screen's cards: how many projects the
// filters let through, then previous, the page numbers around the current
// one and next. Shown only when there is more than one page; a click turns
// the library model's page. Its texts follow the language.

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace vellumo {

class HomeLibraryModel;

class HomePagination : public QWidget
{
    Q_OBJECT

public:
    explicit HomePagination(HomeLibraryModel& library, QWidget* parent = nullptr);

    // Shows the model's page anew.
    void refresh();

private:
    HomeLibraryModel& m_library;
    QLabel* m_count = nullptr;
    QHBoxLayout* m_buttons = nullptr;
};

} // namespace vellumo
