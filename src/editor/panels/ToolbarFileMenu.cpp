/*
 * Builds the toolbar's file button and the drop-down it opens. The menu frame is built anew at
 * each open and handed to deleteLater at close, so a non-null m_menu is what "open" means. The
 * ClickOutside watch is active only while the menu is up. One event filter, installed on the
 * button, the menu and every entry, turns Escape into closing and handing the focus back to the
 * button.
 */
#include "editor/panels/ToolbarFileMenu.h"

#include "controls/Dropdown.h"
#include "editor/panels/ToolbarWidgets.h"
#include "kit/ClickOutside.h"
#include "kit/I18n.h"

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace vellumo {

ToolbarFileMenu::ToolbarFileMenu(QWidget* parent, FileMenuActions actions, std::function<FileMenuStates()> states)
    : QObject(parent)
    , m_actions(std::move(actions))
    , m_states(std::move(states))
{
    m_button = makeToolbarButton(parent, "toolbar-btn-fichier");
    // Computed text so the label and its arrow follow language changes.
    I18n::bindText(m_button,
        Tr::computed([] { return I18n::t(QStringLiteral("toolbar.menuFichier")) + QStringLiteral(" ▾"); }));
    m_button->setProperty("hasPopup", true);
    m_button->setProperty("expanded", false);
    m_button->installEventFilter(this);
    // The same button both opens and folds the menu, depending on whether a menu exists.
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_menu) {
            close();
        } else {
            open();
            // As a clicked button takes the focus: Escape right after the
            // click folds the menu again.
            m_button->setFocus(Qt::MouseFocusReason);
        }
    });
    // A click outside the button and its menu folds it; the watch starts inactive until open()
    // turns it on.
    m_outside = new ClickOutside(m_button, [this] { close(); });
}

ToolbarFileMenu::~ToolbarFileMenu()
{
    // The button may outlive this object for a moment, its watch must not.
    if (m_outside)
        m_outside->setActive(false);
    // A menu still open is deleted here, since close() is not called on destruction.
    if (m_menu)
        delete m_menu;
}

void ToolbarFileMenu::open()
{
    // A second open while the menu is up changes nothing.
    if (m_menu)
        return;
    auto* menu = new QFrame;
    menu->setObjectName(QStringLiteral("toolbar-fichier-menu"));
    menu->setProperty("class", QStringLiteral("toolbar-fichier-menu toolbar-fichier-menu--ouvert"));
    menu->setAttribute(Qt::WA_StyledBackground);
    menu->setMinimumWidth(MIN_WIDTH);
    menu->installEventFilter(this);
    auto* column = new QVBoxLayout(menu);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(2);

    // Each entry gets its own filter so Escape works wherever the focus is in the menu; an entry
    // without an action still folds the menu.
    auto entry = [&](const char* name, Tr label, std::optional<Tr> accessible, std::optional<Tr> tip,
                     const std::function<void()>& act) {
        QPushButton* b = makeToolbarButton(menu, name, QStringLiteral("toolbar-btn-file"));
        b->setFocusPolicy(Qt::StrongFocus);
        b->installEventFilter(this);
        I18n::bindText(b, std::move(label));
        if (accessible)
            I18n::bindAccessibleName(b, *accessible);
        if (tip)
            I18n::bindToolTip(b, *tip);
        // The action is captured by copy, so the entry keeps working even if m_actions is later
        // replaced.
        connect(b, &QPushButton::clicked, this, [this, act] {
            if (act)
                act();
            close();
        });
        column->addWidget(b);
    };
    auto rule = [&] {
        auto* line = new QFrame(menu);
        line->setObjectName(QStringLiteral("toolbar-fichier-menu__sep"));
        line->setFixedHeight(1);
        column->addWidget(line);
    };

    entry("toolbar-menu-new", Tr(QStringLiteral("toolbar.new")), Tr(QStringLiteral("toolbar.newProject")),
        Tr(QStringLiteral("toolbar.newProjectTitle")), m_actions.newProject);
    entry("toolbar-menu-import", Tr(QStringLiteral("toolbar.import")), Tr(QStringLiteral("toolbar.importAriaLabel")),
        Tr(QStringLiteral("toolbar.importTitle")), m_actions.importProject);
    rule();
    entry("toolbar-menu-export-png", Tr(QStringLiteral("toolbar.exportPng")),
        Tr(QStringLiteral("toolbar.exportPngAriaLabel")), std::nullopt, m_actions.exportPng);
    entry("toolbar-menu-export-preview", Tr(QStringLiteral("toolbar.exportPreview")), std::nullopt, std::nullopt,
        m_actions.exportPreview);
    entry("toolbar-menu-export-vlmo", Tr(QStringLiteral("toolbar.exportVlmdoc")), std::nullopt,
        Tr(QStringLiteral("toolbar.exportVlmdocTitle")), m_actions.exportProjectFile);
    rule();
    entry("toolbar-menu-duplicate", Tr(QStringLiteral("toolbar.duplicate")), std::nullopt,
        Tr(QStringLiteral("toolbar.duplicateTitle")), m_actions.duplicate);
    entry("toolbar-menu-duplicate-format", Tr(QStringLiteral("toolbar.duplicateFormat")), std::nullopt,
        Tr(QStringLiteral("toolbar.duplicateFormatTitle")), m_actions.duplicateFormat);

    // Set before refresh(), which does nothing without an open menu.
    m_menu = menu;
    openDropdown(menu, m_button, m_button, DropdownEdge::Left, GAP);
    m_button->setProperty("expanded", true);
    m_outside->setActive(true);
    refresh();
}

void ToolbarFileMenu::refresh()
{
    if (!m_menu || !m_states)
        return;
    // Only three entries depend on the states; import and the exports stay enabled.
    const FileMenuStates states = m_states();
    if (auto* duplicate = m_menu->findChild<QPushButton*>(QStringLiteral("toolbar-menu-duplicate")))
        duplicate->setEnabled(states.duplicate);
    if (auto* adapt = m_menu->findChild<QPushButton*>(QStringLiteral("toolbar-menu-duplicate-format")))
        adapt->setEnabled(states.duplicateFormat);
    if (auto* create = m_menu->findChild<QPushButton*>(QStringLiteral("toolbar-menu-new")))
        create->setEnabled(states.newProject);
}

void ToolbarFileMenu::close()
{
    if (m_outside)
        m_outside->setActive(false);
    // The button is marked folded even when no menu is open.
    m_button->setProperty("expanded", false);
    if (!m_menu)
        return;
    QFrame* menu = m_menu;
    // Cleared first so isOpen() is false at once and a re-entrant close returns early.
    m_menu = nullptr;
    menu->hide();
    // Deferred deletion, because close() usually runs from the clicked signal of an entry that
    // belongs to this menu.
    menu->deleteLater();
}

bool ToolbarFileMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_menu) {
        // Entries are direct children of the menu; the cast assumes the filter is installed only
        // on widgets, as done here.
        const bool inMenu = watched == m_menu || static_cast<QWidget*>(watched)->parent() == m_menu;
        if (watched == m_button || inMenu) {
            close();
            m_button->setFocus();
            // Escape is consumed so it reaches nothing else; other events go on as usual.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vellumo

#include "moc_ToolbarFileMenu.cpp"
