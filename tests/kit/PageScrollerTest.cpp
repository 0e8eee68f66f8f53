// A page in a PageScroller: it fills the window down to its least size,
// scrolls below it, and never holds the window's size up.

#include "kit/FlowLayout.h"
#include "kit/PageScroller.h"

#include <QListView>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vellumo;

namespace {

// A page like home: a heading of a fixed least size, a row of buttons that
// wraps, and a list that takes the rest (it prefers far more than it needs).
QWidget* makePage()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* heading = new QWidget(page);
    heading->setMinimumSize(600, 100);
    column->addWidget(heading);
    auto* chips = new QWidget(page);
    auto* flow = new FlowLayout(chips, 0);
    for (int i = 0; i < 12; ++i) {
        auto* chip = new QPushButton(chips);
        chip->setFixedSize(100, 40);
        flow->addWidget(chip);
    }
    column->addWidget(chips);
    auto* list = new QListView(page);
    list->setMinimumHeight(50);
    column->addWidget(list, 1);
    return page;
}

TEST(PageScrollerTest, ThePageFillsTheWindowDownToItsLeastSizeThenScrolls)
{
    QMainWindow window;
    auto* scroller = new PageScroller;
    window.setCentralWidget(scroller);
    QWidget* page = makePage();
    EXPECT_EQ(scroller->setPage(page), nullptr);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int bar = scroller->verticalScrollBar()->sizeHint().width();

    struct Case
    {
        const char* name;
        QSize window;
        QSize page;
        bool across;
        bool down;
    };
    // The page needs 600 px across and 230 down (the buttons take two rows
    // at any width it may have).
    const Case cases[] = {
        {"room for all", QSize(1000, 400), QSize(1000, 400), false, false},
        // The list's preference is no need: down to its least height the
        // page fits without a bar.
        {"as short as the page may be", QSize(1000, 230), QSize(1000, 230), false, false},
        {"too short", QSize(1000, 150), QSize(1000 - bar, 230), false, true},
        {"too narrow", QSize(400, 600), QSize(600, 600 - bar), true, false},
        {"too small both ways", QSize(400, 150), QSize(600, 230), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.resize(c.window);
        QCoreApplication::processEvents();
        EXPECT_EQ(window.size(), c.window);
        EXPECT_EQ(window.minimumSize(), QSize(0, 0));
        EXPECT_EQ(page->size(), c.page);
        EXPECT_EQ(scroller->horizontalScrollBar()->isVisible(), c.across);
        EXPECT_EQ(scroller->verticalScrollBar()->isVisible(), c.down);
        // The whole page can be brought into view.
        EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), page->width() - scroller->viewport()->width());
        EXPECT_EQ(scroller->verticalScrollBar()->maximum(), page->height() - scroller->viewport()->height());
    }

    // A page that needs more room later (a part shown) is fitted again.
    window.resize(1000, 230);
    QCoreApplication::processEvents();
    auto* more = new QPushButton(page);
    more->setFixedSize(100, 40);
    static_cast<QBoxLayout*>(page->layout())->insertWidget(1, more);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->height() == 270; }, 5000)) << page->height();
    EXPECT_TRUE(scroller->verticalScrollBar()->isVisible());
    EXPECT_EQ(window.size(), QSize(1000, 230));

    // The page handed back is the caller's.
    EXPECT_EQ(scroller->setPage(nullptr), page);
    delete page;
}

} // namespace
