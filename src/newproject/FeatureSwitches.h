#pragma once

// Switches of features that every build offers today; the screens still ask,
// so that one can be turned off in one place.

namespace vellumo {

// Project import and export entries, and the "open" shortcut.
constexpr bool importExportEnabled()
{
    return true;
}

// The AI background entries.
constexpr bool fondIaEnabled()
{
    return true;
}

} // namespace vellumo
