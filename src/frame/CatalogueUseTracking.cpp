/*
 * Builds a tracker that hands each catalogue use, with its id and kind converted from std::string,
 * to trackCatalogueUse.
 */
#include "frame/CatalogueUseTracking.h"

#include "frame/telemetry/Telemetry.h"

namespace vellumo {

CatalogueUseTracker catalogueUseTracker()
{
    return [](const CatalogueUse& use) {
        trackCatalogueUse(QString::fromStdString(use.catalogueId), QString::fromStdString(use.kind));
    };
}

} // namespace vellumo
