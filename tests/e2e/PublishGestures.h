#pragma once

// The publish dialog as an operator goes through it: the editor's publish
// button, an event of the engine's list, the capture modes ticked, the
// publish button, then the question about masks already on the event.

#include "E2e.h"

#include "live/ui/PublishDialog.h"

#include <vector>

namespace vellumo::e2e {

// Whether the editor shows a publish button that can open the dialog.
bool publishWired();
// Opens the dialog from the editor's publish button; null when nothing opened.
PublishDialog* openPublishDialog();
// From the event list: picks `eventId`, goes on to the modes, ticks `modes`.
void pickEventAndModes(PublishDialog& dialog, const QString& eventId, const std::vector<QString>& modes);
// The shown button of the dialog with this object name, once its page shows;
// null when none does.
QPushButton* dialogButton(PublishDialog& dialog, const QString& name);
// The texts of the result rows ("pd-result-row"), mode and detail joined.
QStringList resultRows(PublishDialog& dialog);

} // namespace vellumo::e2e
