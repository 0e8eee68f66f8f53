/*
 * Builds SHORTCUTS, a fixed table of entries, once. Each entry holds display keys or a special
 * label, a description key "shortcuts.<id>", an optional key matcher, a runner calling a
 * ShortcutHandlers member and an optional enabled test. runShortcut walks the table in order, and
 * the first entry whose matcher accepts the event and whose enabled test passes, or that has no
 * test, is run and returned. Entries without a matcher, such as the mouse and crop ones, never
 * match and only describe shortcuts.
 */
#include "controls/Shortcuts.h"

#include <QKeyEvent>

namespace vellumo {

namespace {

using Matcher = std::function<bool(const QKeyEvent&)>;
using Enabled = std::function<bool(const ShortcutHandlers&)>;
using Runner = std::function<void(const ShortcutHandlers&, const QKeyEvent&)>;

bool shift(const QKeyEvent& e)
{
    return e.modifiers() & Qt::ShiftModifier;
}

// Mod + `key`, with Shift as `withShift` asks (absent: either).
Matcher mod(int key, std::optional<bool> withShift = std::nullopt)
{
    // mod(Qt::Key_S, true) matches only Ctrl+Shift+S, mod(Qt::Key_S, false) only Ctrl+S without
    // Shift, and mod(Qt::Key_O) matches Ctrl+O with or without Shift.
    return [key, withShift](const QKeyEvent& e) {
        return isPrimaryModifier(e) && e.key() == key && (!withShift || shift(e) == *withShift);
    };
}

// Calls a handler when it is there.
template <typename Member>
Runner call(Member member)
{
    // Reads a handler through a pointer to member and skips it when it is empty.
    return [member](const ShortcutHandlers& h, const QKeyEvent&) {
        if (h.*member)
            (h.*member)();
    };
}

bool isArrow(const QKeyEvent& e)
{
    return e.key() == Qt::Key_Up || e.key() == Qt::Key_Down || e.key() == Qt::Key_Left || e.key() == Qt::Key_Right;
}

Runner move(double step)
{
    // onMove is called without a check, because these runners are only used with canMove, which
    // requires it.
    return [step](const ShortcutHandlers& h, const QKeyEvent& e) {
        switch (e.key()) {
        case Qt::Key_Up: h.onMove(0, -step); break;
        case Qt::Key_Down: h.onMove(0, step); break;
        case Qt::Key_Left: h.onMove(-step, 0); break;
        case Qt::Key_Right: h.onMove(step, 0); break;
        default: break;
        }
    };
}

// Enabled tests: copy and duplicate need a selection; arrow moves also need an onMove handler.
const Enabled withSelection = [](const ShortcutHandlers& h) { return h.hasSelection; };
const Enabled canMove = [](const ShortcutHandlers& h) { return h.hasSelection && bool(h.onMove); };

ShortcutEntry entry(const char* id, ShortcutGroup group, QStringList keys, Matcher matches = {}, Runner run = {},
    Enabled enabled = {}, bool preventDefault = true)
{
    ShortcutEntry e;
    e.id = QLatin1String(id);
    e.group = group;
    // The description key is derived from the id, for example "shortcuts.save".
    e.descriptionKey = QStringLiteral("shortcuts.") + e.id;
    e.keys = std::move(keys);
    e.matches = std::move(matches);
    e.run = std::move(run);
    e.enabled = std::move(enabled);
    // preventDefault is true unless a caller passes false.
    e.preventDefault = preventDefault;
    return e;
}

ShortcutEntry special(const char* id, ShortcutGroup group, const char* label, Matcher matches = {}, Runner run = {},
    Enabled enabled = {})
{
    // A special entry has no key list; its label is shown instead.
    ShortcutEntry e = entry(id, group, {}, std::move(matches), std::move(run), std::move(enabled));
    e.special = QString::fromUtf8(label);
    return e;
}

ShortcutEntry withInfo(ShortcutEntry e, const char* infoKey)
{
    e.infoKey = QLatin1String(infoKey);
    return e;
}

std::vector<ShortcutEntry> makeShortcuts()
{
    using G = ShortcutGroup;
    const QString ctrl = QStringLiteral("Ctrl");
    // Order matters only where two matchers overlap; Ctrl+Shift+Z reaches redo because undo
    // requires no Shift.
    return {
        entry("duplicateProject", G::File, {ctrl, QStringLiteral("Shift"), QStringLiteral("S")}, mod(Qt::Key_S, true),
            call(&ShortcutHandlers::onDuplicateProject)),
        entry("save", G::File, {ctrl, QStringLiteral("S")}, mod(Qt::Key_S, false), call(&ShortcutHandlers::onSave)),
        entry("open", G::File, {ctrl, QStringLiteral("O")}, mod(Qt::Key_O), call(&ShortcutHandlers::onOpen)),
        entry("new", G::File, {ctrl, QStringLiteral("N")}, mod(Qt::Key_N), call(&ShortcutHandlers::onNew)),
        entry("showShortcuts", G::File, {QStringLiteral("?")},
            [](const QKeyEvent& e) {
                // Matched on the typed text rather than the key, so the Shift usually needed for
                // "?" is allowed while Ctrl, Meta and Alt are not.
                return e.text() == QLatin1String("?")
                    && !(e.modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier));
            },
            call(&ShortcutHandlers::onShowShortcuts), {}, false),
        entry("undo", G::Edit, {ctrl, QStringLiteral("Z")}, mod(Qt::Key_Z, false), call(&ShortcutHandlers::onUndo)),
        withInfo(entry("redo", G::Edit, {ctrl, QStringLiteral("Y")},
                     [](const QKeyEvent& e) { return mod(Qt::Key_Y)(e) || mod(Qt::Key_Z, true)(e); },
                     call(&ShortcutHandlers::onRedo)),
            "shortcuts.redoInfo"),
        entry("copy", G::Edit, {ctrl, QStringLiteral("C")}, mod(Qt::Key_C), call(&ShortcutHandlers::onCopy),
            withSelection),
        entry("paste", G::Edit, {ctrl, QStringLiteral("V")}, mod(Qt::Key_V), call(&ShortcutHandlers::onPaste)),
        entry("duplicateElement", G::Edit, {ctrl, QStringLiteral("D")}, mod(Qt::Key_D),
            call(&ShortcutHandlers::onDuplicate), withSelection),
        withInfo(entry("delete", G::Edit, {QStringLiteral("Suppr")},
                     [](const QKeyEvent& e) { return e.key() == Qt::Key_Delete || e.key() == Qt::Key_Backspace; },
                     [](const ShortcutHandlers& h, const QKeyEvent&) {
                         // The enabled test runs this only when selectedElementId holds a value,
                         // so the dereference always has one.
                         if (h.onDelete)
                             h.onDelete(*h.selectedElementId);
                     },
                     [](const ShortcutHandlers& h) { return h.selectedElementId.has_value(); }),
            "shortcuts.deleteInfo"),
        withInfo(entry("selectAll", G::Selection, {ctrl, QStringLiteral("A")}, mod(Qt::Key_A),
                     call(&ShortcutHandlers::onSelectAll)),
            "shortcuts.selectAllInfo"),
        entry("deselect", G::Selection, {QStringLiteral("Echap")},
            [](const QKeyEvent& e) { return e.key() == Qt::Key_Escape; }, call(&ShortcutHandlers::onDeselect), {},
            false),
        special("moveArrows", G::Selection, "Fleches", [](const QKeyEvent& e) { return isArrow(e) && !shift(e); },
            move(1), canMove),
        withInfo(special("moveArrowsShift", G::Selection, "Shift+Fleches",
                     [](const QKeyEvent& e) { return isArrow(e) && shift(e); }, move(10), canMove),
            "shortcuts.moveArrowsShiftInfo"),
        special("multiSelectClick", G::Selection, "Shift+Clic"),
        special("zoomWheel", G::Mouse, "Ctrl+Molette"),
        special("resizeKeepRatio", G::Mouse, "Shift + Redimensionner"),
        special("rotateSnap", G::Mouse, "Shift + Tourner"),
        special("cropEnter", G::Crop, "Double-clic / C"),
        special("cropPan", G::Crop, "Glisser"),
        special("cropZoom", G::Crop, "Molette"),
        entry("cropValidate", G::Crop, {QStringLiteral("Entree")}),
        entry("cropCancel", G::Crop, {QStringLiteral("Echap")}),
        entry("cropReset", G::Crop, {QStringLiteral("R")}),
    };
}

} // namespace

// Built once, during static initialisation.
const std::vector<ShortcutEntry> SHORTCUTS = makeShortcuts();

QString shortcutGroupName(ShortcutGroup group)
{
    switch (group) {
    case ShortcutGroup::File: return QStringLiteral("file");
    case ShortcutGroup::Edit: return QStringLiteral("edit");
    case ShortcutGroup::Selection: return QStringLiteral("selection");
    case ShortcutGroup::Mouse: return QStringLiteral("mouse");
    case ShortcutGroup::Crop: return QStringLiteral("crop");
    }
    // Reached only for a value outside the enumerators, which gives an empty name.
    return {};
}

bool isMacPlatform()
{
#if defined(Q_OS_MACOS) || defined(Q_OS_IOS)
    return true;
#else
    return false;
#endif
}

bool isPrimaryModifier(const QKeyEvent& event)
{
    return event.modifiers() & Qt::ControlModifier;
}

const ShortcutEntry* runShortcut(const QKeyEvent& event, const ShortcutHandlers& handlers)
{
    for (const ShortcutEntry& e : SHORTCUTS) {
        // Entries without a matcher are skipped, and so are entries whose enabled test fails; the
        // next entry still gets its chance.
        if (!e.matches || !e.matches(event) || (e.enabled && !e.enabled(handlers)))
            continue;
        if (e.run)
            e.run(handlers, event);
        // The matched entry is returned even when it has no runner, so the caller can read
        // preventDefault and the other fields.
        return &e;
    }
    return nullptr;
}

} // namespace vellumo
