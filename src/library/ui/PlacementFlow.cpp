/*
 * Turns a picked library element into either a background fill for the editor or a prepared image
 * placement. `pick` sends generated backgrounds through `backgroundFillOf` and images through
 * `placeImage`. `placeImage` tries the remembered placement first, then a download for a catalogue
 * piece not yet downloaded, then `readPlacement` on the worker pool. A failed read of a catalogue
 * piece gets one `fetchAgain` before `failOffline`. Each image path that reaches an outcome clears
 * `m_fetching` and emits a signal for the dialog. `finishPlacement` is the one place the editor's
 * `onPlaceImage` is called.
 */
#include "library/ui/PlacementFlow.h"

#include "core/Futures.h"
#include "imaging/ImageCache.h"
#include "library/ElementsRepository.h"
#include "library/ImageUtilities.h"
#include "library/LibraryFolders.h"
#include "library/LibraryTags.h"
#include "library/PieceDownloads.h"
#include "library/PieceQueue.h"
#include "platform/FileSystemService.h"
#include "render/BackgroundPainters.h"

#include <QThreadPool>

namespace vellumo {

namespace {

QString fondTypeOf(const LibraryElement& e)
{
    // Yields an empty type when `fond` is missing or not a JSON object, so `backgroundFillOf`
    // reaches its last branch and returns no fill.
    return e.fond && e.fond->is_object() ? QString::fromStdString(jsonStringOr(*e.fond, "type", "")) : QString();
}

Json gradientJson(const Gradient& g)
{
    // `angle` is written only when set, and the centre and radius only for radial gradients, so a
    // linear gradient gives just type, from, to and possibly angle.
    Json out {{"type", g.type}, {"from", g.from}, {"to", g.to}};
    if (g.angle)
        out["angle"] = *g.angle;
    if (g.isRadial()) {
        out["cx"] = g.cx;
        out["cy"] = g.cy;
        out["radius"] = g.radius;
    }
    return out;
}

} // namespace

std::optional<BackgroundValue> backgroundFillOf(const LibraryElement& element)
{
    if (!element.isGeneratedBackground())
        return std::nullopt;
    const QString type = fondTypeOf(element);
    const Json& fond = *element.fond;
    BackgroundValue value;
    // Each known fond type maps to one `backgroundFill` mode. `backgroundColor` takes one colour
    // from the fond: the flat `couleur`, the gradient's `from`, `to` for `rayures` and `carreaux`,
    // and `couleur` for `aura` and `texture`.
    if (type == QLatin1String("presque-plat")) {
        value.backgroundColor = jsonStringOr(fond, "couleur", "");
        value.backgroundFill = "presque-plat";
    } else if (type == QLatin1String("degrade")) {
        value.backgroundColor = jsonStringOr(fond, "from", "");
        value.backgroundGradient = gradientJson(fondToGradient(fond));
        value.backgroundFill = "gradient";
    } else if (type == QLatin1String("rayures") || type == QLatin1String("carreaux") || type == QLatin1String("aura")
        || type == QLatin1String("texture")) {
        const bool lines = type == QLatin1String("rayures") || type == QLatin1String("carreaux");
        value.backgroundColor = jsonStringOr(fond, lines ? "to" : "couleur", "");
        value.backgroundFond = fond;
        value.backgroundFill = "fond";
    } else {
        // For an unknown type there is no fill, so `pick` returns without applying anything or
        // emitting `placed`.
        return std::nullopt;
    }
    return value;
}

PlaceImageRequest placementRequest(const LibraryElement& element, const ImagePlacement& placement, int index)
{
    PlaceImageRequest request;
    request.source = placement.source;
    request.width = placement.width;
    request.height = placement.height;
    request.crop = placement.crop;
    request.placementIndex = index;
    // Only catalogue elements carry their id to the editor. `asBackground` follows the element's
    // kind, not whether it is a generated background.
    if (element.isCatalog())
        request.catalogElementId = element.id;
    request.asBackground = element.kind == QLatin1String(ELEMENT_KIND_BACKGROUND);
    request.tintable = element.tintable;
    return request;
}

PlacementFlow::PlacementFlow(
    ImageLibraryServices services, ImageLibraryProps props, std::shared_ptr<ImageLibraryState> state, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_props(std::move(props))
    , m_state(std::move(state))
{
}

void PlacementFlow::pick(const LibraryElement& element)
{
    // A manage-only dialog never places anything.
    if (m_props.manageOnly)
        return;
    if (element.isGeneratedBackground()) {
        const std::optional<BackgroundValue> fill = backgroundFillOf(element);
        if (!fill)
            return;
        if (m_props.onApplyBackgroundFill)
            m_props.onApplyBackgroundFill(*fill);
        // `placed` is emitted even when no `onApplyBackgroundFill` callback is set.
        emit placed(element);
        return;
    }
    if (!m_props.onPlaceImage)
        return;
    placeImage(element);
}

void PlacementFlow::placeImage(const LibraryElement& element)
{
    // The index is taken before any asynchronous step, so a placement that finishes late keeps the
    // number of its request. The index stays used even if the placement fails.
    const int index = m_counter++;
    if (const auto cached = m_services.placements ? m_services.placements->getCachedPlacement(element.id) : std::nullopt) {
        finishPlacement(element, *cached, index);
        return;
    }
    // Without a queue, an undownloaded catalogue piece goes straight to `readPlacement` with
    // `retried` false, so a failed read can still lead to `fetchAgain`.
    if (element.isCatalog() && !element.is_downloaded && m_services.queue) {
        m_fetching = true;
        emit fetchStarted();
        whenSettled(m_services.queue->ensurePieceDownloaded(element), this,
            [this, element, index] {
                LibraryElement fetched = element;
                fetched.is_downloaded = true;
                // `retried` is true here, so a failed read after this download goes to
                // `failOffline` rather than fetching again.
                readPlacement(fetched, index, true);
            },
            [this](std::exception_ptr error) { failOffline(errorMessage(error)); });
        return;
    }
    readPlacement(element, index, false);
}

void PlacementFlow::readPlacement(const LibraryElement& element, int index, bool retried)
{
    const std::shared_ptr<const FileSystemService> files = m_services.elements->files();
    const std::optional<QString> path = pieceLocalPath(element);
    const QString mediaType = element.media_type.value_or(QStringLiteral("image/png"));
    // The page's cache, kept alive until the read is done.
    const std::shared_ptr<ImageCache> images = m_services.images ? m_services.images->weak_from_this().lock() : nullptr;
    // When the cache has no shared owner, the raw pointer is passed to the worker unchanged.
    ImageCache* cache = m_services.images;
    whenSettled(
        runOnPool(m_services.elements->workers(), [files, path, mediaType, images, cache] {
            // A missing local path becomes an exception on the worker and reaches the error
            // handler like any failed read.
            if (!path)
                throw std::runtime_error("chemin de l'image hors de la bibliothèque");
            return prepareImagePlacement(readImageSource(*files, *path, mediaType), images ? images.get() : cache);
        }),
        this,
        [this, element, index](ImagePlacement placement) {
            m_fetching = false;
            // Only a successfully prepared placement is remembered, keyed by element id, so the
            // next pick of that element skips reading and downloading.
            if (m_services.placements)
                m_services.placements->cachePlacement(element.id, placement);
            finishPlacement(element, placement, index);
        },
        [this, element, index, retried](std::exception_ptr error) {
            // This check comes first, so an image too large to decode is neither fetched again nor
            // taken as a sign of being offline.
            if (const std::optional<QSize> size = tooLargeSize(error)) {
                m_fetching = false;
                qWarning().noquote() << QStringLiteral("[ImageLibraryModal] Pose échouée :") << errorMessage(error);
                emit imageTooLarge(*size);
                return;
            }
            if (element.isCatalog() && !retried && m_services.downloads) {
                fetchAgain(element, index);
                return;
            }
            m_fetching = false;
            if (element.isCatalog()) {
                failOffline(errorMessage(error));
                return;
            }
            // A user image that fails only logs and signals the state change; the offline flag is
            // left untouched.
            qWarning().noquote() << QStringLiteral("[ImageLibraryModal] Pose échouée :") << errorMessage(error);
            emit fetchingChanged();
        });
}

void PlacementFlow::fetchAgain(const LibraryElement& element, int index)
{
    // The row says downloaded but the mirror file is gone or damaged: fetch
    // it once more before giving up.
    LibraryElement again = element;
    // The stored row is rewritten as not downloaded before the download starts. Whether that write
    // succeeds does not affect the flow.
    again.is_downloaded = false;
    m_fetching = true;
    emit fetchingChanged();
    whenSettled(m_services.elements->upsertElement(again), this, [] {}, [](std::exception_ptr) {});
    whenSettled(m_services.downloads->downloadPiece(again), this,
        [this, again, index] {
            LibraryElement fetched = again;
            fetched.is_downloaded = true;
            // Marked as retried, so a second failure ends in `failOffline` with no third attempt.
            readPlacement(fetched, index, true);
        },
        [this](std::exception_ptr e) { failOffline(errorMessage(e)); });
}

void PlacementFlow::finishPlacement(const LibraryElement& element, const ImagePlacement& placement, int index)
{
    m_fetching = false;
    // An exception from the editor's callback is caught and logged; `placed` is not emitted and
    // the counter is not rewound.
    try {
        m_props.onPlaceImage(placementRequest(element, placement, index));
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("[ImageLibraryModal] Pose échouée :") << QString::fromUtf8(e.what());
        emit fetchingChanged();
        return;
    }
    emit placed(element);
}

void PlacementFlow::failOffline(const QString& error)
{
    qWarning().noquote() << QStringLiteral("[ImageLibraryModal] Pleine résolution indisponible :") << error;
    m_fetching = false;
    // The offline flag lives on the state shared with the dialog, which reads it after
    // `wentOffline`.
    m_state->offline = true;
    emit wentOffline();
}

} // namespace vellumo

#include "moc_PlacementFlow.cpp"
