#include "editor/panels/SamplePhotoServices.h"

#include "editor/panels/FillPreviewsModal.h"
#include "core/Futures.h"

#include <QThreadPool>
#include <QImageReader>
#include <QtConcurrent>

namespace vellumo {

namespace {

// Candidate pictures are shown small; this is enough for a 2x screen.
constexpr int CANDIDATE_SIDE = 200;

const PreviewCatalog& catalogOr(const PreviewCatalog* catalog)
{
    return catalog ? *catalog : previewCatalog();
}

} // namespace

void registerFillPreviewsDialog(ToolbarLaunchers& launchers, TemplateModel& document, const PreviewCatalog* catalog)
{
    launchers.registerFillPreviews([&document, catalog](QWidget* owner, FillPreviewsRequest request) -> QWidget* {
        FillPreviewsProps props;
        props.document = &document;
        props.catalog = catalog;
        props.onClose = std::move(request.onClose);
        return FillPreviewsModal::open(owner, std::move(props));
    });
}

PreviewPhotoSource previewPhotoSource(const PreviewCatalog* catalog)
{
    PreviewPhotoSource source;
    source.listPreviewPhotos = [catalog](const std::string& theme, int people, double width, double height) {
        return mapOnPool(catalogOr(catalog).listPreviewPhotos(theme, people, width, height), QThreadPool::globalInstance(),
            [](const std::vector<PreviewPhoto>& photos) {
                std::vector<PreviewCandidate> candidates;
                for (const PreviewPhoto& photo : photos) {
                    QImageReader reader(photo.url);
                    const QSize size = reader.size();
                    if (size.isValid())
                        reader.setScaledSize(size.scaled(CANDIDATE_SIDE, CANDIDATE_SIDE, Qt::KeepAspectRatio));
                    candidates.push_back({photo.id, reader.read()});
                }
                return candidates;
            });
    };
    source.previewPhotoDataUrl = [catalog](const std::string& id) { return catalogOr(catalog).previewPhotoDataUrl(id); };
    return source;
}

} // namespace vellumo
