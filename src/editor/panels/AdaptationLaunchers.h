#pragma once

// The openers the page root registers for "Décliner…" (and, beside it, the
// fill-previews dialog): they show the shared dialogs and turn their answers
// into what the toolbar acts on.

#include "editor/panels/DuplicateFormatPlan.h"
#include "editor/launchers/ToolbarLaunchers.h"

namespace vellumo {

// The toolbar's form of a target of the dialog.
AdaptationChoice adaptationChoice(const DuplicateTarget& target);

// "Décliner…" opens DuplicateFormatModal over the built-in layouts; `matches`
// tells a document that already is a built-in layout (none when empty).
void registerDuplicateFormatDialog(ToolbarLaunchers& launchers, MatchesLayout matches);

} // namespace vellumo
