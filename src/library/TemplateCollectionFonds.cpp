/*
 * Builds a BackgroundResolver for a pattern whose background is a catalogue image. The piece is
 * looked up by id, every background sharing its "formats" group is downloaded and turned into an
 * image element, and the resolver later picks one by the target canvas's aspect. A shared
 * Preparation holds the promise, the variants and one slot per variant; an atomic counter lets the
 * last variant to settle finish it. The failure paths shown answer the promise with an empty
 * resolver rather than an error. fondServicesFor wires the repository, piece queue and file
 * service into the callbacks this chain calls.
 */
#include "library/TemplateCollectionFonds.h"

#include "core/Ids.h"
#include "core/Timeouts.h"
#include "library/ElementsRepository.h"
#include "library/ImageUtilities.h"
#include "library/LibraryFolders.h"
#include "library/PieceQueue.h"
#include "library/TemplateCollectionParsers.h"
#include "core/Futures.h"

#include <QThreadPool>
#include <QDebug>
#include <QPromise>

#include <atomic>

namespace vellumo {

namespace {

constexpr char LOG[] = "[fondResolver]";

struct Preparation
{
    QPromise<BackgroundResolver> promise;
    std::vector<LibraryElement> variants;
    // One slot per variant, index-aligned with variants; a slot stays empty when that variant's
    // read or preparation failed.
    std::vector<std::optional<Element>> prepared;
    // Variants are prepared on several threads at once.
    std::atomic<size_t> remaining = 0;

    // Adds the single result and finishes the future in one step, so the caller's future settles
    // with that value.
    void answer(BackgroundResolver resolver)
    {
        promise.addResult(std::move(resolver));
        promise.finish();
    }
};

// An image at the origin sized by the placement, flagged as background with cover fit, and tagged
// with the variant's catalogue id so findCatalogueBackground recognises it in the adapted
// document; src starts null and the patch sets it from the placement.
Element backgroundElement(const ImagePlacement& placement, const QString& variantId)
{
    return Element(Json{{"id", newUuid()}, {"type", "image"}, {"x", 0}, {"y", 0}, {"zIndex", 0},
                       {"width", placement.width}, {"height", placement.height}, {"originalWidth", placement.width},
                       {"originalHeight", placement.height}, {"src", nullptr}, {"isBackground", true},
                       {"objectFit", "cover"}, {"catalogElementId", variantId.toStdString()}})
        .with(Patch().setSource("src", placement.source));
}

// Called only from the last variant to settle; when every slot is empty the answer is an empty
// resolver.
void finishPreparation(const std::shared_ptr<Preparation>& prep)
{
    bool any = false;
    for (const auto& p : prep->prepared)
        any = any || p.has_value();
    if (!any)
        return prep->answer({});
    // Only the orientations are copied, in the same order as prepared, so the index
    // pickVariantForCanvas returns addresses the matching slot; a picked slot that failed yields
    // nullopt.
    std::vector<OrientedVariant> orientations;
    for (const LibraryElement& v : prep->variants)
        orientations.push_back({v.orientation});
    // The lambda captures copies, so the resolver stays usable after the Preparation is released;
    // the element argument is ignored.
    prep->answer([orientations, prepared = prep->prepared](const Element*, const Template& target) -> std::optional<Element> {
        const auto pick = pickVariantForCanvas(orientations, target.canvas.width(), target.canvas.height());
        if (!pick)
            return std::nullopt;
        return prepared[*pick];
    });
}

} // namespace

// The repository and queue are captured by reference and must outlive the returned services; files
// and workers are captured by value.
FondServices fondServicesFor(ElementsRepository& elements, PieceQueue& queue,
    std::shared_ptr<const FileSystemService> files, QThreadPool* workers)
{
    FondServices s;
    s.workers = workers;
    s.getElement = [&elements](const QString& id) { return elements.getElement(id); };
    s.listBackgrounds = [&elements] {
        ElementFilters filters;
        filters.kind = QStringLiteral("background");
        return elements.listElements(filters);
    };
    s.readPieceDataUrl = [&queue, files, workers](const LibraryElement& piece) {
        // Runs once the download settles: a piece with no local path fails the read, and the media
        // type defaults to JPEG when the piece has none.
        auto read = [files, piece] {
            const auto path = pieceLocalPath(piece);
            if (!path)
                throw std::runtime_error("pièce hors du catalogue");
            return readImageSource(*files, *path, piece.media_type.value_or(QStringLiteral("image/jpeg")));
        };
        // Qt would take its global pool for a null one.
        if (!workers)
            return mapFuture(queue.ensurePieceDownloaded(piece), std::move(read));
        return mapOnPool(queue.ensurePieceDownloaded(piece), workers, std::move(read));
    };
    return s;
}

// Scans in element order and answers a pointer into document.elements, valid only while that
// document is alive and unchanged.
const Element* findCatalogueBackground(const Template& document)
{
    for (const Element& e : document.elements) {
        if (e.typeText() != "image" || !e.string("catalogElementId"))
            continue;
        if (e.isBackground() || isBackgroundLike(e, document.canvas.width(), document.canvas.height()))
            return &e;
    }
    return nullptr;
}

QFuture<BackgroundResolver> fondResolver(const Template& source, const FondServices& services)
{
    // Shared by every continuation below, so the promise and slots live until the last
    // continuation releases them.
    auto prep = std::make_shared<Preparation>();
    prep->promise.start();
    QFuture<BackgroundResolver> result = prep->promise.future();
    const Element* background = findCatalogueBackground(source);
    if (!background) {
        prep->answer({});
        return result;
    }
    // The id is copied out here because the element pointer is not carried into the asynchronous
    // steps.
    const QString id = QString::fromStdString(*background->string("catalogElementId"));
    // A failed or cancelled step answers "no resolver": the caller falls
    // back on scaling the source's background.
    const auto noResolver = [prep](const std::exception_ptr&) { prep->answer({}); };
    // Two chained steps, the piece lookup and then the background listing; recoverFuture sends a
    // failure of either to noResolver.
    recoverFuture(mapFuture(services.getElement(id), [prep, id, services, noResolver](const std::optional<LibraryElement>& piece) {
            if (!piece) {
                qWarning().noquote() << LOG << "pièce de fond introuvable dans le catalogue" << id
                                     << "→ repli sur le cover-scale";
                prep->answer({});
                return;
            }
            // Only a piece in a "formats" group has sibling variants; any other piece answers no
            // resolver without a warning.
            if (piece->group_type != QLatin1String("formats") || !piece->group_id) {
                prep->answer({});
                return;
            }
            recoverFuture(mapFuture(services.listBackgrounds(), [prep, groupId = *piece->group_id, services](const LibraryElements& all) {
                    for (const LibraryElement& e : all)
                        if (e.group_id == groupId)
                            prep->variants.push_back(e);
                    if (prep->variants.empty())
                        return prep->answer({});
                    prep->prepared.resize(prep->variants.size());
                    // Set before any read starts, so a variant that settles early cannot bring the
                    // count to zero while others are still unstarted.
                    prep->remaining = prep->variants.size();
                    for (size_t i = 0; i < prep->variants.size(); ++i) {
                        const LibraryElement variant = prep->variants[i];
                        // Every variant counts once, read or not, so that the
                        // preparation always ends.
                        const auto counted = [prep] {
                            // The atomic decrement lets exactly one callback see zero, on whatever
                            // thread it runs, and only that one finishes.
                            if (--prep->remaining == 0)
                                finishPreparation(prep);
                        };
                        const auto prepare = [](const ImageSourcePtr& source) { return prepareImagePlacement(source); };
                        whenSettledAnywhere(
                            services.workers ? mapOnPool(services.readPieceDataUrl(variant), services.workers, prepare)
                                             : mapFuture(services.readPieceDataUrl(variant), prepare),
                            "fond de collection",
                            [prep, i, variant, counted](const ImagePlacement& placed) {
                                // Each handler writes only its own index, so concurrent handlers
                                // never touch the same slot.
                                prep->prepared[i] = backgroundElement(placed, variant.id);
                                counted();
                            },
                            [variant, counted](const std::exception_ptr& error) {
                                // A failed variant leaves its slot empty but still counts down.
                                qWarning().noquote() << LOG << "variante de fond illisible" << variant.id
                                                     << errorMessage(error);
                                counted();
                            });
                    }
                }), noResolver);
        }), noResolver);
    return result;
}

} // namespace vellumo
