/*
 * Builds the image library's services once from the page's dependencies and hands them to every
 * dialog it opens, along with one shared remembered state. The dialog can be opened two ways:
 * through the editor panels' launcher, or as the home page's manager of the user's images. At most
 * one dialog is tracked at a time, and either way in gives back or keeps the one already open. The
 * objects built here are owned by this service, and the dialogs receive raw pointers to them.
 */
#include "library/ui/ImageLibraryService.h"

#include "editor/launchers/PanelServices.h"
#include "imaging/FileThumbnailLoader.h"
#include "library/CatalogRemoteLoader.h"
#include "library/CatalogueContext.h"
#include "library/ElementGroups.h"
#include "library/ElementsRepository.h"
#include "library/LibraryTags.h"
#include "library/PieceDownloads.h"
#include "library/PieceQueue.h"
#include "platform/DialogService.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"
#include "projects/ProjectService.h"
#include "core/Futures.h"

#include <QFileInfo>

namespace vellumo {

namespace {

QString contentTypeName(ContentType type)
{
    // The view is copied into a QString with its size given explicitly, so the conversion does not
    // depend on a terminating null.
    const std::string_view name = toString(type);
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

} // namespace

// m_deps is declared before m_state, so it has already been moved in when the remembered state
// reads m_deps.storage; swapping the two declarations would make that read use a moved-from value.
ImageLibraryService::ImageLibraryService(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_state(std::make_shared<ImageLibraryState>(ImageLibraryState::remembered(m_deps.storage)))
{
    m_elements = std::make_unique<ElementsRepository>(*m_deps.library, m_deps.files);
    m_elements->setWorkers(m_deps.workers);
    // Without a catalogue context, the loader, the downloads and the queue all stay null, and
    // services() passes those nulls on to the dialog.
    if (m_deps.catalogue) {
        m_loader = std::make_unique<CatalogRemoteLoader>(*m_deps.catalogue);
        m_downloads = std::make_unique<PieceDownloads>(*m_deps.catalogue, *m_elements);
        m_queue = std::make_unique<PieceQueue>(*m_downloads);
    }
    // The used-pieces index exists only when a project service is given. Its lister turns each
    // project entry into a ProjectRef, and the scan keeps its cache in a file under the
    // application data folder.
    if (m_deps.projects) {
        ProjectService* projects = m_deps.projects;
        m_usedPieces = std::make_unique<UsedPiecesIndex>(
            [projects] {
                return mapFuture(projects->listerProjets(), [](const std::vector<ProjectEntry>& entries) {
                    std::vector<ProjectRef> refs;
                    refs.reserve(entries.size());
                    for (const ProjectEntry& e : entries)
                        refs.push_back({e.id, e.file_path, e.updated_at, e.file_missing});
                    return refs;
                });
            },
            UsedPiecesScan {m_deps.files.get(),
                PlatformPaths::appData() + QStringLiteral("/Vellumo/") + QLatin1String(USED_PIECES_CACHE_FILE), {}},
            m_deps.workers);
    }
    FileThumbnailLoader::Reader reader;
    // Thumbnails are read through the asset files when they are given; otherwise they are read
    // straight from the file system service.
    if (m_deps.assetFiles) {
        reader = FileThumbnailLoader::assetReader(m_deps.assetFiles);
    } else {
        std::shared_ptr<const FileSystemService> files = m_deps.files;
        reader = [files](const QString& path) { return files->readFile(path); };
    }
    FileThumbnailLoader::Options thumbnails;
    thumbnails.pool = m_deps.thumbnailWorkers;
    m_thumbnails = std::make_unique<FileThumbnailLoader>(std::move(reader), std::move(thumbnails));
    m_placements = std::make_unique<PlacementCache>();
    // The URL cache is built over the library roots and checks each candidate path with
    // QFileInfo::exists.
    m_thumbnailUrls = std::make_unique<ThumbnailUrlCache>(
        ThumbnailUrlCache::libraryRoots(), [](const QString& path) { return QFileInfo::exists(path); });
}

ImageLibraryService::~ImageLibraryService()
{
    // The QPointer becomes null once the dialog is destroyed elsewhere, so a dialog still open
    // when the service goes away is deleted here, and only then.
    if (m_open)
        delete m_open.data();
}

// Every pointer in the bundle refers to something this service owns or was given, so it stays
// valid only while the service lives. chooseFiles is left empty when there is no dialog service.
ImageLibraryServices ImageLibraryService::services() const
{
    ImageLibraryServices s;
    s.elements = m_elements.get();
    s.catalogue = m_deps.catalogue;
    s.loader = m_loader.get();
    s.downloads = m_downloads.get();
    s.queue = m_queue.get();
    s.usedPieces = m_usedPieces.get();
    s.thumbnails = m_thumbnails.get();
    s.images = m_deps.images;
    s.placements = m_placements.get();
    s.thumbnailUrls = m_thumbnailUrls.get();
    s.textures = m_deps.textures;
    if (m_deps.dialogs) {
        std::shared_ptr<DialogService> dialogs = m_deps.dialogs;
        s.chooseFiles = [dialogs](const OpenDialogOptions& options) { return dialogs->open(options); };
    }
    s.importedFontFamilies = m_deps.importedFontFamilies;
    s.storage = m_deps.storage;
    return s;
}

void ImageLibraryService::registerWith(ImageLibraryLauncher& launcher, QWidget* owner)
{
    // Both QPointers let the opener do nothing once the service or the owner widget is gone. A
    // request that arrives while a dialog is already open is dropped.
    QPointer<ImageLibraryService> self(this);
    QPointer<QWidget> where(owner);
    launcher.registerOpener([self, where](ImageLibraryRequest request) {
        if (!self || !where || self->m_open)
            return;
        ImageLibraryProps props;
        props.pickBackground = request.pickBackground;
        props.contentType = contentTypeName(request.contentType);
        props.canvasWidth = request.canvasWidth;
        props.canvasHeight = request.canvasHeight;
        // Each callback is wrapped only when the request sets it, so an unset callback stays empty
        // in the props. The wrappers convert the dialog's types into the editor's types.
        if (request.onPlaceImage)
            props.onPlaceImage = [place = request.onPlaceImage](const PlaceImageRequest& r) { place(toImageOptions(r)); };
        if (request.onPlaceImages)
            props.onPlaceImages = [place = request.onPlaceImages](const std::vector<PlaceImageRequest>& list) {
                std::vector<ImageOptions> images;
                images.reserve(list.size());
                for (const PlaceImageRequest& r : list)
                    images.push_back(toImageOptions(r));
                place(images);
            };
        if (request.onApplyBackgroundFill)
            props.onApplyBackgroundFill = [apply = request.onApplyBackgroundFill](const BackgroundValue& value) {
                apply(backgroundPatch(value));
            };
        props.onClose = request.onClose;
        self->m_open = ImageLibraryModal::open(where, self->services(), std::move(props), self->m_state);
    });
}

ImageLibraryModal* ImageLibraryService::openManager(QWidget* owner)
{
    // An open dialog is returned as it is, even when it was opened through the launcher rather
    // than as a manager.
    if (m_open)
        return m_open;
    m_open = openImageLibraryManager(owner, services(), m_state);
    return m_open;
}

} // namespace vellumo

#include "moc_ImageLibraryService.cpp"
