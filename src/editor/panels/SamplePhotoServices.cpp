/*
 * Wires the preview catalogue into the editor. One function registers a launcher that opens the
 * fill-previews modal. The other builds a photo source whose listing decodes each photo to a small
 * picture away from the interface thread. When no catalogue is passed, each call falls back to
 * previewCatalog() through catalogOr.
 */
#include "editor/panels/SamplePhotoServices.h"

#include "editor/panels/FillPreviewsModal.h"
#include "core/Futures.h"

#include <QThreadPool>
#include <QImageReader>

namespace vellumo {

namespace {

// Candidate pictures are shown small; this is enough for a 2x screen.
constexpr int CANDIDATE_SIDE = 200;

const PreviewCatalog& catalogOr(const PreviewCatalog* catalog)
{
    return catalog ? *catalog : previewCatalog();
}

} // namespace

void registerFillPreviewsDialog(
    ToolbarLaunchers& launchers, TemplateModel& document, QThreadPool* workers, const PreviewCatalog* catalog)
{
    // The document is captured by reference and the catalogue pointer as is, so both must outlive
    // every call of the launcher.
    launchers.registerFillPreviews([&document, workers, catalog](QWidget* owner, FillPreviewsRequest request) -> QWidget* {
        FillPreviewsProps props;
        props.document = &document;
        props.workers = workers;
        props.catalog = catalog;
        props.onClose = std::move(request.onClose);
        return FillPreviewsModal::open(owner, std::move(props));
    });
}

PreviewPhotoSource previewPhotoSource(QThreadPool* workers, const PreviewCatalog* catalog)
{
    PreviewPhotoSource source;
    source.workers = workers;
    source.listPreviewPhotos = [catalog, workers](const std::string& theme, int people, double width, double height) {
        const auto listed = catalogOr(catalog).listPreviewPhotos(theme, people, width, height);
        // Qt would take its global pool for a null one.
        const auto decode = [](const std::vector<PreviewPhoto>& photos) {
            std::vector<PreviewCandidate> candidates;
            for (const PreviewPhoto& photo : photos) {
                QImageReader reader(photo.url);
                const QSize size = reader.size();
                // The image is fitted within 200 by 200 with its aspect ratio kept, so a 1200x800
                // photo decodes at 200x133. When the reader cannot tell the size, the image
                // decodes at full size.
                if (size.isValid())
                    reader.setScaledSize(size.scaled(CANDIDATE_SIDE, CANDIDATE_SIDE, Qt::KeepAspectRatio));
                // A photo that fails to read still yields a candidate, with a null image.
                candidates.push_back({photo.id, reader.read()});
            }
            return candidates;
        };
        return workers ? mapOnPool(listed, workers, decode) : mapFuture(listed, decode);
    };
    source.previewPhotoDataUrl
        = [catalog, workers](const std::string& id) { return catalogOr(catalog).previewPhotoDataUrl(id, workers); };
    return source;
}

} // namespace vellumo
