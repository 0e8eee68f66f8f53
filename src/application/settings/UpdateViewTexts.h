#pragma once

// The texts both update views share, from the model's state.

#include "kit/Tr.h"

namespace vellumo {

class UpdateModel;

// "Mettre à jour", the download percentage, "Installation…" or "Réessayer".
Tr updateButtonText(const UpdateModel& model);
// The failure text of the failed step; null unless the update failed.
Tr updateFailureText(const UpdateModel& model);
// "Nouvelle version … disponible"; null without an offered version.
Tr updateAvailableText(const UpdateModel& model);
// Why there is no button: this build installs no update by itself.
Tr updateByHandText();

} // namespace vellumo
