/*
 * Adapts trackCatalogueUse to the tracker callback type, converting the std::string id and kind to
 * QString.
 */
#include "telemetry/CatalogueUseTracking.h"

#include "telemetry/Telemetry.h"

namespace vellumo {

CatalogueUseTracker catalogueUseTracker()
{
    return [](const CatalogueUse& use) {
        trackCatalogueUse(QString::fromStdString(use.catalogueId), QString::fromStdString(use.kind));
    };
}

} // namespace vellumo
