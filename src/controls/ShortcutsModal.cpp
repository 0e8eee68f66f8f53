/*
 * Builds the shortcuts help dialog from the shared shortcut registry. For each group, in the fixed
 * group order, it collects that group's entries, leaving out "open" when import and export are
 * off. Each group that has entries gets a title and a three-column grid: key caps, translated
 * description and an optional info icon. Groups with nothing to show get no title at all. The
 * constructor records each shown section's title key and each row's id, in display order, for
 * groupKeys() and rowIds(). Cancelling dismisses the frame before onClose runs, so the callback
 * sees the dialog already closed.
 */
#include "controls/ShortcutsModal.h"

#include "controls/Shortcuts.h"
#include "kit/I18n.h"
#include "kit/InfoTooltip.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vellumo {

namespace {

// The frame is stacked at the modal layer and capped both at MAX_WIDTH and at MAX_HEIGHT_RATIO of
// the available height; its close button is translated.
ModalFrame::Options shortcutsModalFrameOptions()
{
    ModalFrame::Options o = ModalFrame::Options::named(QStringLiteral("shortcuts"), layers::Z_MODAL,
        ShortcutsModal::MAX_WIDTH);
    o.maxHeightRatio = ShortcutsModal::MAX_HEIGHT_RATIO;
    o.closeButton = Tr(QStringLiteral("shortcuts.close"));
    return o;
}

// Plain text, so a cap such as "<" is shown as written and never read as markup. The "class"
// property lets the style sheet size wide special caps apart from ordinary ones.
QLabel* keyCap(const QString& label, bool wide, QWidget* parent)
{
    auto* cap = new QLabel(label, parent);
    cap->setTextFormat(Qt::PlainText);
    cap->setProperty("class", wide ? QStringLiteral("shortcut-key-wide") : QStringLiteral("shortcut-key"));
    cap->setAlignment(Qt::AlignCenter);
    return cap;
}

// The key caps of an entry, "+" between them.
QWidget* keysOf(const ShortcutEntry& entry, bool mac, QWidget* parent)
{
    auto* keys = new QWidget(parent);
    keys->setObjectName(QStringLiteral("shortcutKeys-") + entry.id);
    auto* row = new QHBoxLayout(keys);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // A special label replaces the key list entirely: `keys` is ignored whenever `special` is set.
    if (!entry.special.isEmpty()) {
        row->addWidget(keyCap(entry.special, true, keys));
    } else {
        for (qsizetype i = 0; i < entry.keys.size(); ++i) {
            if (i > 0) {
                auto* plus = new QLabel(QStringLiteral("+"), keys);
                plus->setProperty("class", QStringLiteral("shortcut-plus"));
                row->addWidget(plus);
            }
            const QString& key = entry.keys[i];
            // Only the "Ctrl" cap changes on a Mac. For example, keys {"Ctrl", "Z"} show as "⌘ +
            // Z" on a Mac and "Ctrl + Z" elsewhere.
            row->addWidget(keyCap(mac && key == QLatin1String("Ctrl") ? QStringLiteral("\u2318") : key, false, keys));
        }
    }
    // The stretch keeps the caps packed against the left of column 0.
    row->addStretch(1);
    return keys;
}

} // namespace

// Supplies the default of Options::mac; a caller may still set mac itself.
bool ShortcutsModal::Options::isMac()
{
    return isMacPlatform();
}

ShortcutsModal::ShortcutsModal(Options options, QWidget* parent)
    : ModalFrame(shortcutsModalFrameOptions(), parent)
    , m_options(std::move(options))
{
    setTitle(Tr(QStringLiteral("shortcuts.title")));
    setIcon(QStringLiteral("\u2328"));

    for (ShortcutGroup group : SHORTCUT_GROUPS) {
        // Entries keep the registry's order within their group.
        std::vector<const ShortcutEntry*> entries;
        for (const ShortcutEntry& e : SHORTCUTS)
            if (e.group == group && (e.id != QLatin1String("open") || m_options.importExportEnabled))
                entries.push_back(&e);
        if (entries.empty())
            continue;

        // For example, the file group gives "shortcuts.groups.file".
        const QString groupKey = QStringLiteral("shortcuts.groups.") + shortcutGroupName(group);
        m_groupKeys << groupKey;
        auto* title = new QLabel(body());
        title->setObjectName(QStringLiteral("shortcutsGroup-") + shortcutGroupName(group));
        title->setProperty("class", QStringLiteral("shortcuts-group-title"));
        I18n::bindText(title, Tr(groupKey));
        bodyLayout()->addWidget(title);

        auto* section = new QWidget(body());
        auto* grid = new QGridLayout(section);
        grid->setContentsMargins(0, 0, 0, 8);
        grid->setHorizontalSpacing(16);
        grid->setVerticalSpacing(6);
        // Every section's key column is at least 190 px wide, so descriptions start at the same x
        // in each section unless some key column is wider. Column 1 takes the spare width.
        grid->setColumnMinimumWidth(0, 190);
        grid->setColumnStretch(1, 1);
        int row = 0;
        for (const ShortcutEntry* e : entries) {
            m_rowIds << e->id;
            grid->addWidget(keysOf(*e, m_options.mac, section), row, 0);
            auto* description = new QLabel(section);
            description->setObjectName(QStringLiteral("shortcutDescription-") + e->id);
            description->setProperty("class", QStringLiteral("shortcut-description"));
            description->setWordWrap(true);
            I18n::bindText(description, Tr(e->descriptionKey));
            grid->addWidget(description, row, 1);
            // Column 2 is filled only in rows whose entry has an infoKey.
            if (!e->infoKey.isEmpty()) {
                auto* info = new InfoTooltip(Tr(e->infoKey), Tr(QStringLiteral("shortcuts.moreInfo")), section);
                info->setObjectName(QStringLiteral("shortcutInfo-") + e->id);
                grid->addWidget(info, row, 2);
            }
            ++row;
        }
        bodyLayout()->addWidget(section);
    }
    // The trailing stretch keeps the sections packed at the top when the dialog is taller than its
    // content.
    bodyLayout()->addStretch(1);
}

void ShortcutsModal::cancelRequested()
{
    dismiss();
    if (m_options.onClose)
        m_options.onClose();
}

} // namespace vellumo

#include "moc_ShortcutsModal.cpp"
