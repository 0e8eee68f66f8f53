// The new-project dialog as the page root opens it, from the editor's file
// menu and from the home screen: one opener over the root's collections,
// previews and AI request, and one set of creations through the open
// project, the navigation and the template collections.

#include "application/root/AppRoot.h"
#include "core/WorkerPools.h"

#include "core/Json.h"
#include "core/Timeouts.h"
#include "document/ProjectFile.h"
#include "editor/launchers/ToolbarLaunchers.h"
#include "application/root/NavigationModel.h"
#include "home/HomeCreationService.h"
#include "library/ElementsRepository.h"
#include "library/PieceQueue.h"
#include "library/TemplateCollectionDerivations.h"
#include "library/TemplateCollectionFonds.h"
#include "library/TemplateCollectionParsers.h"
#include "library/TemplateCollections.h"
#include "library/ui/ImageLibraryService.h"
#include "newproject/TemplateRegistry.h"
#include "newproject/gallery/GalleryPictureMakers.h"
#include "newproject/gallery/NewProjectDialog.h"
#include "newproject/gallery/NewProjectOpener.h"
#include "newproject/ui/GalleryPreviews.h"
#include "core/Futures.h"
#include "projects/open/GalerieNouveauProjetModel.h"
#include "projects/open/ProjectModel.h"

#include <QPromise>

#include <stdexcept>

namespace vellumo {

// A pattern's prepared background variants, as the creations pass them on.
class FondResolver
{
public:
    // Holds a BackgroundResolver so it can travel as a shared pointer to a const object. The
    // resolver is set once and never replaced.
    explicit FondResolver(BackgroundResolver resolver)
        : resolve(std::move(resolver))
    {
    }
    const BackgroundResolver resolve;
};

namespace {

// Wraps the tags as {"tags": [...]}, e.g. "a", "b" gives {"tags": ["a", "b"]}. No tags still gives
// {"tags": []}.
Json tagsMetadata(const QStringList& tags)
{
    Json list = Json::array();
    for (const QString& tag : tags)
        list.push_back(tag.toStdString());
    return Json{{"tags", std::move(list)}};
}

// A null pointer gives an empty resolver, so the derivation runs without prepared backgrounds.
BackgroundResolver unwrap(const FondResolverPtr& resolver)
{
    return resolver ? resolver->resolve : BackgroundResolver();
}

// A collection's names: every item of a collection carries them.
template <class Item>
void nameFrom(const std::vector<Item>& items, const QString& slug, QHash<QString, QString>& names, QString& own)
{
    // The first item with the slug decides. With none, `own` falls back to the slug and `names`
    // keeps whatever it held.
    for (const Item& item : items) {
        if (item.collectionSlug == slug) {
            names = item.i18n.value_or(QHash<QString, QString>());
            own = item.collectionNom;
            return;
        }
    }
    own = slug;
}

// The pieces' files are fetched by the download queue, which lives on the
// interface thread; the background preparation asks for them from the
// threads its store answers on. They reach the queue through its gate,
// taken here on its own thread: a pointer read on a worker while the queue
// goes could post to freed memory.
FondServices onQueueThread(FondServices services, PieceQueue* queue)
{
    // The wrapped reader returns its future at once and completes it later from the queue's
    // thread.
    services.readPieceDataUrl = [read = services.readPieceDataUrl, gate = detail::gateOf(queue), queue](
                                    const LibraryElement& piece) {
        // The promise is shared so that both the posted job and the failure path can finish it,
        // whichever runs.
        auto promise = std::make_shared<QPromise<ImageSourcePtr>>();
        promise->start();
        QFuture<ImageSourcePtr> result = promise->future();
        const auto fail = [promise](std::exception_ptr error) {
            promise->setException(error);
            promise->finish();
        };
        // Run only while the queue lives, on its thread.
        const bool posted = detail::queueOn(gate, [read, piece, queue, promise, fail] {
            // futureOfCall turns a throw from `read` into a failed future. The queue is the
            // context the result is delivered on.
            whenSettled(
                futureOfCall<ImageSourcePtr>([&] { return read(piece); }), queue,
                [promise](const ImageSourcePtr& source) {
                    promise->addResult(source);
                    promise->finish();
                },
                fail);
        });
        // When the gate refuses the job, the queue is gone and the future fails at once instead of
        // never settling.
        if (!posted)
            fail(std::make_exception_ptr(std::runtime_error("file des téléchargements fermée")));
        return result;
    };
    return services;
}

} // namespace

// Without collections or gallery previews every function stays empty.
CollectionFunctions AppRoot::collectionFunctions()
{
    CollectionFunctions f;
    TemplateCollections* collections = m_collections.get();
    GalleryPreviews* previews = m_galleryPreviews.get();
    if (!collections || !previews)
        return f;

    // The card is built from the match; memberPath is empty when the match has no realisePath.
    f.findCollectionCard = [collections](const QString& slug, const QString& layoutId) -> std::optional<CollectionCard> {
        const std::vector<CollectionTemplateItem>& items = collections->getCollectionCards();
        const std::optional<CollectionCardMatch> match = findCollectionCard(items, slug, layoutId);
        if (!match)
            return std::nullopt;
        CollectionCard card;
        card.slug = slug;
        card.layoutId = layoutId;
        nameFrom(items, slug, card.names, card.collectionName);
        card.format = QString::fromStdString(match->gabarit.format);
        card.reference = QString::fromStdString(match->gabarit.reference);
        card.provenance = match->provenance;
        card.memberPath = match->realisePath.value_or(QString());
        card.pattern = match->patron;
        return card;
    };
    // The video flag picks the video list, otherwise the screen list.
    f.findCollectionFormat = [collections](const QString& slug, const QString& formatId,
                                 bool video) -> std::optional<CollectionFormat> {
        const std::vector<CollectionFormatItem>& items =
            video ? collections->getCollectionVideos() : collections->getCollectionScreens();
        const std::optional<CollectionFormatMatch> match = findCollectionFormat(items, slug, formatId);
        if (!match)
            return std::nullopt;
        CollectionFormat format;
        format.slug = slug;
        format.formatId = formatId;
        nameFrom(items, slug, format.names, format.collectionName);
        format.width = match->width;
        format.height = match->height;
        format.pattern = match->patron;
        return format;
    };
    // Members and patterns go through the galleries' shared download: a
    // design whose preview is on its way is not fetched twice.
    f.loadCollectionMember = [previews](const CollectionCard& card) {
        return previews->loadCollectionMember(card.slug, card.memberPath);
    };
    f.loadPattern = [previews](const QString& slug, const QString& file) {
        return previews->loadCollectionMember(slug, file);
    };
    // The card is looked up again at call time, so a layout dropped from the collections since
    // throws instead of loading.
    f.loadBuiltinTemplate = [collections](const CollectionCard& card) {
        const std::optional<CollectionCardMatch> match =
            findCollectionCard(collections->getCollectionCards(), card.slug, card.layoutId);
        if (!match)
            throw std::runtime_error("gabarit " + card.layoutId.toStdString() + " absent des collections");
        return loadBuiltinTemplate(match->gabarit);
    };
    f.copierDocument = [](const ProjectFile& document, const QString& name, const QStringList& tags) {
        return copierDocument(document, name, tagsMetadata(tags));
    };
    // Without the element repository or the download queue there is nothing to prepare, so the
    // future is ready with a null pointer. An empty resolver also maps to null.
    f.fondResolver = [this](const ProjectFile& pattern) -> QFuture<FondResolverPtr> {
        const ImageLibraryServices library = m_imageLibrary->services();
        if (!library.elements || !library.queue)
            return readyFuture(FondResolverPtr());
        const FondServices services = onQueueThread(
            fondServicesFor(*library.elements, *library.queue, m_env.services.fileSystem, m_pools->work()), library.queue);
        return mapFuture(fondResolver(projectFileToTemplate(pattern), services), [](const BackgroundResolver& resolve) {
            return resolve ? std::make_shared<const FondResolver>(resolve) : FondResolverPtr();
        });
    };
    // Re-laying a design with large images is work for the pool.
    f.declinerSurGabarit = [pool = m_pools->work()](const ProjectFile& pattern, const ProjectFile& layout,
                               const QString& name, const QStringList& tags, const FondResolverPtr& resolver) {
        // Everything is copied into the pool job, and the resolver is unwrapped there.
        return runOnPool(pool, [=] {
            return declinerSurGabarit(pattern, layout, name, tagsMetadata(tags), unwrap(resolver));
        });
    };
    f.declinerEnEcran = [pool = m_pools->work()](const ProjectFile& pattern, double width, double height,
                            const QString& name, const QStringList& tags, const FondResolverPtr& resolver) {
        return runOnPool(pool, [=] {
            return declinerEnEcran(pattern, width, height, name, tagsMetadata(tags), unwrap(resolver));
        });
    };
    f.declinerEnVideo = [pool = m_pools->work()](const ProjectFile& pattern, double width, double height,
                            const QString& name, const QStringList& tags) {
        // Video derivations take no background resolver.
        return runOnPool(pool, [=] { return declinerEnVideo(pattern, width, height, name, tagsMetadata(tags)); });
    };
    // Uses an empty fallback text for the requested language.
    f.localizedText = [](const QHash<QString, QString>& texts, const QString& language) {
        return localizedText(LocalizedNames(texts), QString(), language);
    };
    return f;
}

void AppRoot::registerNewProjectDialog()
{
    HomeCreationService::Hooks hooks;
    hooks.newProject = [this](double width, double height, bool twoCut, ContentType type) {
        BlankDocumentOptions options;
        options.width = width;
        options.height = height;
        options.twoCut = twoCut;
        options.contentType = type;
        return m_openProject->newProject(options);
    };
    hooks.newProjectFromTemplate = [this](const ProjectFile& file, const QString& name) {
        NewFromTemplateOptions options;
        // An empty name leaves options.name unset, so the open project's own naming applies.
        if (!name.isEmpty())
            options.name = name.toStdString();
        return m_openProject->newProjectFromTemplate(file, options);
    };
    hooks.navigateToEditor = [this] { m_navigation->navigate(Page::Editor); };
    // The dialog's own caller closes it: the toolbar, or the home screen.
    hooks.closeDialog = [this] {
        // Nothing happens when no dialog is recorded or the recorded widget is not a
        // NewProjectDialog.
        if (auto* dialog = qobject_cast<NewProjectDialog*>(m_newProjectDialog.data()))
            dialog->requestClose();
    };
    // The functions are taken now; if collections or previews are missing at this moment, the
    // creations keep empty functions.
    m_creations = std::make_unique<HomeCreationService>(collectionFunctions(), std::move(hooks));

    NewProjectServices services;
    services.galerie = m_galerie.get();
    // Collection creations are offered only when both collections and previews exist.
    if (m_collections && m_galleryPreviews) {
        services.collections = m_collections.get();
        services.pictures = galleryPictures(*m_collections, *m_galleryPreviews, *m_i18n);
        HomeCreationService* creations = m_creations.get();
        services.createFromCollection = [creations](const QString& slug, const QString& id) {
            return creations->creerDepuisCollection(slug, id);
        };
        services.createFromCollectionScreen = [creations](const QString& slug, const QString& id) {
            return creations->creerEcranDeCollection(slug, id);
        };
        services.createFromCollectionVideo = [creations](const QString& slug, const QString& id) {
            return creations->creerVideoDeCollection(slug, id);
        };
    }
    const ToolbarLaunchers::Opener<NewProjectRequest> open = newProjectOpener(std::move(services));
    // Each dialog opened through the launcher is recorded, which is what openNewProjectOver checks
    // to allow one at a time.
    m_launchers->registerNewProject([this, open](QWidget* owner, NewProjectRequest request) -> QWidget* {
        QWidget* dialog = open(owner, std::move(request));
        m_newProjectDialog = dialog;
        return dialog;
    });
}

void AppRoot::openNewProjectOver(QWidget* home)
{
    // One dialog at a time.
    if (!home || m_newProjectDialog)
        return;
    // The creations are captured as a raw pointer; they belong to the root.
    HomeCreationService* creations = m_creations.get();
    NewProjectRequest request;
    request.galerie = true;
    request.onCreate = [creations](const BlankDocumentOptions& options) {
        return creations->creerAuxDimensions(options.width, options.height, options.twoCut, options.contentType);
    };
    request.onCreateFromTemplate = [creations](const ProjectFile& file) { return creations->creerDepuisGabarit(file); };
    // Hiding comes before the deferred delete. Clearing the pointer lets the next request open a
    // new dialog.
    request.onClose = [this] {
        if (QWidget* dialog = m_newProjectDialog.data()) {
            dialog->hide();
            dialog->deleteLater();
        }
        m_newProjectDialog = nullptr;
    };
    // The collection items are created through the opener's own creations.
    m_launchers->newProject()(home, std::move(request));
}

} // namespace vellumo
