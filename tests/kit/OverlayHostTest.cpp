/*
 * Tests OverlayHost, the per-window layer that holds overlay widgets above a page, and
 * ClickOutside, which uses it. It covers stacking by layer and then by opening order (checked
 * against Qt child order and hit testing), clicks outside overlays reaching the page, and a modal
 * overlay holding keys, shortcuts and focus. It also covers focus returning to a menu's button,
 * overlays dying with their owner and staying above later widgets, and overlays opened for an
 * element counting as inside it. Options are given in braces with a layer first and a widget last.
 */
#include "support/WindowFixture.h"

#include "kit/ClickOutside.h"
#include "kit/OverlayHost.h"

#include <QPointer>
#include <QShortcut>

using namespace vellumo;
using vellumo::test::WindowFixture;

namespace {

// Parentless widget named so that the stacking order can be read back through objectName.
QWidget* overlayNamed(const char* name)
{
    auto* w = new QWidget;
    w->setObjectName(QLatin1String(name));
    return w;
}

} // namespace

using OverlayHostTest = WindowFixture;

TEST_F(OverlayHostTest, StacksByLayerThenByOpeningOrder)
{
    // `of` is reached from a page widget; the last check shows that another widget of the same
    // window yields the same host.
    OverlayHost* host = OverlayHost::of(pageButton);
    const struct { const char* name; int layer; } opened[] = {
        {"confirm", layers::Z_CONFIRM_DIALOG},
        {"dialog-1", layers::Z_MODAL},
        {"toasts", layers::Z_TOAST},
        {"backdrop", layers::Z_MODAL_BACKDROP},
        {"dialog-2", layers::Z_MODAL},
    };
    for (const auto& o : opened)
        host->open(overlayNamed(o.name), {o.layer, false, true, nullptr});

    QStringList order;
    for (QWidget* w : host->overlays())
        order << w->objectName();
    // Layer decides first: the backdrop falls below both modals, toasts sit above them, and the
    // confirm dialog sits on top. Equal layers keep opening order, so dialog-1 comes before
    // dialog-2 although the toasts opened between them.
    EXPECT_EQ(order, (QStringList{"backdrop", "dialog-1", "dialog-2", "toasts", "confirm"}));
    // Qt's own stacking agrees: the last child is drawn and hit first.
    QStringList stacked;
    for (QObject* child : host->children())
        if (auto* w = qobject_cast<QWidget*>(child))
            stacked << w->objectName();
    EXPECT_EQ(stacked, order);
    // The topmost overlay wins the hit test at a point inside the window.
    EXPECT_EQ(hit({450, 300})->objectName(), QStringLiteral("confirm"));
    EXPECT_EQ(OverlayHost::of(pageField), host);
}

TEST_F(OverlayHostTest, ClicksOutsideEveryOverlayReachThePage)
{
    OverlayHost* host = OverlayHost::of(page);
    auto* small = new QPushButton(QStringLiteral("overlay"));
    host->open(small, {layers::Z_DROPDOWN, false, false, nullptr});
    // A small overlay in the lower right, with settle letting its geometry apply before the hit
    // tests.
    small->setGeometry(600, 400, 100, 40);
    settle();

    EXPECT_EQ(hit({650, 420}), small);
    const QPoint onPageButton = pageButton->mapTo(window.get(), pageButton->rect().center());
    // Outside the overlay the host must not catch the point: the hit test finds the page button,
    // and a real click reaches it exactly once.
    EXPECT_EQ(hit(onPageButton), pageButton);
    int pageClicks = 0;
    QObject::connect(pageButton, &QPushButton::clicked, [&] { ++pageClicks; });
    clickAt(onPageButton);
    EXPECT_EQ(pageClicks, 1);

    // Once the only overlay is deleted, the host hides itself.
    delete small;
    EXPECT_TRUE(host->isHidden());
}

TEST_F(OverlayHostTest, ModalOverlayKeepsKeysShortcutsAndFocusFromThePage)
{
    int shortcutFired = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F5), page);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcutFired; });
    pageField->setFocus();
    QTest::keyClick(window->windowHandle(), Qt::Key_F5);
    // Baseline: without it, a count of 1 later could not tell "blocked" from "never worked".
    ASSERT_EQ(shortcutFired, 1) << "the page shortcut must work before the dialog opens";

    auto* dialog = new QWidget;
    auto* field = new QLineEdit(dialog);
    field->setGeometry(10, 10, 200, 30);
    // Modal overlay, with the second option on, unlike the stacking test.
    OverlayHost::of(page)->open(dialog, {layers::Z_MODAL, true, true, nullptr});
    field->setFocus();
    settle();
    EXPECT_EQ(QApplication::focusWidget(), field);

    QTest::keyClick(window->windowHandle(), Qt::Key_F5);
    // The page shortcut is blocked while the modal is open, and typed keys go to the dialog's
    // field, not the page field.
    EXPECT_EQ(shortcutFired, 1);
    for (char c : {'o', 'k'})
        QTest::keyClick(window->windowHandle(), c);
    EXPECT_EQ(field->text(), QStringLiteral("ok"));
    EXPECT_TRUE(pageField->text().isEmpty());

    // Focus that wanders to the page comes back.
    pageField->setFocus();
    settle();
    // Focus forced onto the page is pulled back to somewhere inside the dialog.
    EXPECT_TRUE(OverlayHost::isInside(QApplication::focusWidget(), dialog));

    delete dialog;
    settle();
    // Deleting the dialog returns focus to the widget that held it before opening, and the page
    // shortcut works again.
    EXPECT_EQ(QApplication::focusWidget(), pageField);
    QTest::keyClick(window->windowHandle(), Qt::Key_F5);
    EXPECT_EQ(shortcutFired, 2);
}

TEST_F(OverlayHostTest, AMenuClosingWithTheFocusGivesItBackToItsButton)
{
    // The page's first button stands for the window's first control: where
    // Qt sends the focus of a hidden widget when nobody says otherwise.
    auto* menuButton = new QPushButton(QStringLiteral("menu"), page);
    page->layout()->addWidget(menuButton);
    settle();

    enum class Close { Hide, HideThenDeleteLater, EntryOpensADialog, FocusElsewhere };
    struct Case
    {
        const char* what;
        Close close;
    };
    const Case cases[] = {
        {"hidden", Close::Hide},
        {"hidden, deleted later", Close::HideThenDeleteLater},
        {"an entry opens a dialog, then the dialog closes", Close::EntryOpensADialog},
        {"the focus left the menu first", Close::FocusElsewhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        menuButton->setFocus();
        QPointer<QWidget> menu = new QWidget;
        auto* entry = new QPushButton(QStringLiteral("entry"), menu);
        OverlayHost::Options options {layers::Z_DROPDOWN, false, false, menuButton};
        // The focus-return widget is also set by name, on top of the braced value.
        options.focusReturn = menuButton;
        OverlayHost::of(page)->open(menu, options);
        menu->setGeometry(100, 100, 200, 100);
        entry->setFocus();
        settle();
        ASSERT_EQ(QApplication::focusWidget(), entry);

        QWidget* expected = menuButton;
        switch (c.close) {
        case Close::Hide:
            menu->hide();
            break;
        case Close::HideThenDeleteLater:
            menu->hide();
            menu->deleteLater();
            break;
        // An entry opens a modal while the menu closes. The dialog keeps the focus while it is
        // open, and after it goes away focus must still reach the menu's button, not the window's
        // first control.
        case Close::EntryOpensADialog: {
            auto* dialog = new QWidget;
            auto* field = new QLineEdit(dialog);
            OverlayHost::of(page)->open(dialog, {layers::Z_MODAL, true, true, nullptr});
            field->setFocus();
            menu->hide();
            menu->deleteLater();
            settle();
            EXPECT_EQ(QApplication::focusWidget(), field);
            delete dialog;
            break;
        }
        case Close::FocusElsewhere:
            pageField->setFocus();
            menu->hide();
            // Focus that already left the menu is not taken back: it stays on the page field.
            expected = pageField;
            break;
        }
        settle();
        EXPECT_EQ(QApplication::focusWidget(), expected);
        // `menu` is a QPointer, so this delete does nothing when a deferred deletion has already
        // run; it ensures each round starts without a menu.
        delete menu;
        settle();
    }
}

TEST_F(OverlayHostTest, OverlayGoesWithItsOwnerAndStaysAboveLaterWidgets)
{
    auto* owner = new QWidget(page);
    QPointer<QWidget> overlay = overlayNamed("owned");
    OverlayHost* host = OverlayHost::of(owner);
    // Opened with `owner` as its last option, which ties the overlay's life to that widget.
    host->open(overlay, {layers::Z_MODAL, false, true, owner});

    // A widget added to the window afterwards is still drawn under the overlays.
    auto* late = new QWidget(window.get());
    late->setGeometry(0, 0, 900, 600);
    late->show();
    settle();
    // A full-window widget created after the overlay still loses the hit test to it.
    EXPECT_EQ(hit({100, 100}), overlay.data());

    delete owner;
    settle();
    // Deleting the owner also removes the overlay, as the QPointer turning null shows.
    EXPECT_TRUE(overlay.isNull());
}

TEST_F(OverlayHostTest, ClickOutsideCountsOverlaysOfTheElementAsInside)
{
    auto* element = new QPushButton(QStringLiteral("element"), page);
    element->setGeometry(300, 200, 120, 40);
    element->show();
    auto* portal = new QPushButton(QStringLiteral("portal"));
    OverlayHost::of(element)->open(portal, {layers::Z_DROPDOWN, false, false, element});
    portal->setGeometry(600, 450, 120, 40);
    settle();

    int outside = 0;
    // Counts each click that ClickOutside judges to be outside `element`.
    auto* watcher = new ClickOutside(element, [&] { ++outside; });
    const struct { QPoint at; bool active; int expected; } cases[] = {
        {{360, 220}, true, 0},  // on the element
        {{660, 470}, true, 0},  // on what it opened over the window
        {pageButton->mapTo(window.get(), pageButton->rect().center()), true, 1},
        {{50, 550}, true, 1},   // on the page's empty area
        {{50, 550}, false, 0},  // inactive
    };
    for (const auto& c : cases) {
        // Reset per case, so each expected count covers exactly one click.
        outside = 0;
        // An inactive watcher reports nothing, even for a click that would count as outside.
        watcher->setActive(c.active);
        clickAt(c.at);
        EXPECT_EQ(outside, c.expected) << c.at.x() << "," << c.at.y();
    }
}
