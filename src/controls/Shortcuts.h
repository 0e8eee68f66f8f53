#pragma once

// The editor's keyboard shortcuts, in the order they are tried, with what
// their help shows. An entry that acts has `matches`; the first entry whose
// `matches` accepts a key press and whose `enabled` (absent: always) accepts
// the handlers runs, and no other is tried. Entries without `matches` are
// for the help only (mouse gestures, the crop mode's own keys).
//
// "Mod" below is Qt's ControlModifier: the Ctrl key, and the Command key on
// a Mac, where Qt swaps them.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QKeyEvent;

namespace vellumo {

// What the shortcuts act on; an absent action does nothing.
struct ShortcutHandlers
{
    std::optional<std::string> selectedElementId;   // the primary element
    bool hasSelection = false;
    std::function<void(const std::string& id)> onDelete;
    std::function<void()> onDeselect;
    std::function<void()> onDuplicate;
    std::function<void()> onCopy;
    std::function<void()> onPaste;
    std::function<void()> onUndo;
    std::function<void()> onRedo;
    std::function<void(double dx, double dy)> onMove;
    std::function<void()> onSave;
    std::function<void()> onDuplicateProject;
    std::function<void()> onOpen;
    std::function<void()> onNew;
    std::function<void()> onSelectAll;
    std::function<void()> onShowShortcuts;
};

enum class ShortcutGroup { File, Edit, Selection, Mouse, Crop };
inline constexpr ShortcutGroup SHORTCUT_GROUPS[] = {ShortcutGroup::File, ShortcutGroup::Edit,
    ShortcutGroup::Selection, ShortcutGroup::Mouse, ShortcutGroup::Crop};

struct ShortcutEntry
{
    QString id;
    ShortcutGroup group;
    // "shortcuts." + id.
    QString descriptionKey;
    // Empty: no information icon.
    QString infoKey;
    // The key caps, or one special label in a wider cap.
    QStringList keys;
    QString special;
    std::function<bool(const QKeyEvent&)> matches;
    std::function<bool(const ShortcutHandlers&)> enabled;
    std::function<void(const ShortcutHandlers&, const QKeyEvent&)> run;
    // False: the key still does what it does where it was pressed.
    bool preventDefault = true;
};

extern const std::vector<ShortcutEntry> SHORTCUTS;

// "file", "edit", "selection", "mouse", "crop".
QString shortcutGroupName(ShortcutGroup group);

// Built for macOS or iOS.
bool isMacPlatform();
// Cmd on a Mac, Ctrl elsewhere: Qt's ControlModifier on both.
bool isPrimaryModifier(const QKeyEvent& event);

// Tries the entries in order for `event`: the entry that ran, if any.
const ShortcutEntry* runShortcut(const QKeyEvent& event, const ShortcutHandlers& handlers);

} // namespace vellumo
