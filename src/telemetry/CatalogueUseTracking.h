#pragma once

#include "editor/state/TemplateModel.h"

namespace vellumo {

// For TemplateModel::setCatalogueUseTracker: each catalogue piece put to use
// becomes a "catalogue.use" event.
CatalogueUseTracker catalogueUseTracker();

} // namespace vellumo
