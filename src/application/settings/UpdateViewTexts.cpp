/*
 * Maps the update model's phase, failure kind and offered version to the Tr texts both views
 * share. A default-constructed Tr means there is nothing to show.
 */
#include "application/settings/UpdateViewTexts.h"

#include "application/update/UpdateModel.h"

namespace vellumo {

Tr updateButtonText(const UpdateModel& model)
{
    switch (model.phase()) {
    case UpdateModel::Phase::Downloading:
        // The model's progress value fills the percent placeholder.
        return Tr("update.downloading", {{QStringLiteral("percent"), model.progress()}});
    case UpdateModel::Phase::Installing:
        return Tr("update.installing");
    case UpdateModel::Phase::Failed:
        return Tr("update.retry");
    case UpdateModel::Phase::Idle:
        // Idle falls through to the plain update label below.
        break;
    }
    return Tr("update.updateNow");
}

Tr updateFailureText(const UpdateModel& model)
{
    if (model.phase() != UpdateModel::Phase::Failed)
        return {};
    // Only the exact failure kind redemarrage selects the restart text; any other value gives the
    // download text.
    if (model.echecMaj() == QLatin1String("redemarrage"))
        return Tr("update.failed.restart");
    return Tr("update.failed.download");
}

Tr updateAvailableText(const UpdateModel& model)
{
    if (!model.availableVersion())
        return {};
    return Tr("update.available", {{QStringLiteral("version"), versionAffichee(*model.availableVersion())}});
}

Tr updateByHandText()
{
    return Tr("updateInstall.byHand");
}

} // namespace vellumo
