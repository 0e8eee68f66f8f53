#pragma once

// The sample photos for the editor: the fill-previews dialog the toolbar
// opens and the candidates of a photo zone's preview section, both over the
// preview catalogue.

#include "editor/launchers/PanelServices.h"
#include "editor/launchers/ToolbarLaunchers.h"

class QThreadPool;

namespace vellumo {

class TemplateModel;

// The fill button opens FillPreviewsModal over `document` (the catalogue of
// the compiled-in photos when `catalog` is null; both must outlive the
// launchers' use), its photos decoded on `workers`.
void registerFillPreviewsDialog(ToolbarLaunchers& launchers, TemplateModel& document, QThreadPool* workers,
    const PreviewCatalog* catalog = nullptr);

// The candidates of the preview section: each photo with a small picture
// decoded off the interface thread, on `workers`.
PreviewPhotoSource previewPhotoSource(QThreadPool* workers, const PreviewCatalog* catalog = nullptr);

} // namespace vellumo
