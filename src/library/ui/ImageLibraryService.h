#pragma once

// The image library as the page mounts it: the services the dialog goes
// through (element store, catalogue synchronisation, piece downloads, the
// used-pieces index, the grid's thumbnails) made once for the page, the
// dialog's remembered state, and the two ways in: the editor panels'
// launcher and the home page's management of the user's images.
//
//   auto library = std::make_unique<ImageLibraryService>(deps);
//   library->registerWith(launcher, pageRoot);        // tools and properties panels
//   library->openManager(homePage);                   // home header's library button

#include "library/ui/ImageLibraryModal.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace vellumo {

class AssetFiles;
class CatalogueContext;
class DialogService;
class ImageLibraryLauncher;
class LibraryThread;
class LocalStorage;
class ProjectService;

class ImageLibraryService : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        LibraryThread* library = nullptr;
        CatalogueContext* catalogue = nullptr;
        std::shared_ptr<const FileSystemService> files;
        std::shared_ptr<const AssetFiles> assetFiles;  // thumbnails read through it when given
        ProjectService* projects = nullptr;             // no used-pieces filter without it
        std::shared_ptr<DialogService> dialogs;         // no import without it
        std::function<QStringList()> importedFontFamilies;
        TextureAccess textures;
        // The page's pools: files read and written, thumbnails decoded.
        // Without them the library's thumbnails decode on a pool of their
        // own and its other work runs inside the calls.
        QThreadPool* workers = nullptr;
        QThreadPool* thumbnailWorkers = nullptr;
        // The page's local storage: the dialog's remembered view, tab and
        // "add to library" choice; none: nothing is remembered.
        LocalStorage* storage = nullptr;
        // The page's image cache: pictures prepared for placement are read
        // through it, so the stage draws them from that read; none: each
        // is read for its placement alone.
        ImageCache* images = nullptr;
    };

    explicit ImageLibraryService(Dependencies dependencies, QObject* parent = nullptr);
    ~ImageLibraryService() override;

    ImageLibraryServices services() const;
    const std::shared_ptr<ImageLibraryState>& state() const { return m_state; }

    // The tools and properties panels open the dialog through `launcher`;
    // it shows over `owner`'s window.
    void registerWith(ImageLibraryLauncher& launcher, QWidget* owner);
    // The dialog for managing the user's images only.
    ImageLibraryModal* openManager(QWidget* owner);

private:
    Dependencies m_deps;
    std::unique_ptr<class ElementsRepository> m_elements;
    std::unique_ptr<class CatalogRemoteLoader> m_loader;
    std::unique_ptr<class PieceDownloads> m_downloads;
    std::unique_ptr<class PieceQueue> m_queue;
    std::unique_ptr<UsedPiecesIndex> m_usedPieces;
    std::unique_ptr<class FileThumbnailLoader> m_thumbnails;
    // The page's catalogue goes with it: a new page never sees what another
    // prepared.
    std::unique_ptr<class PlacementCache> m_placements;
    std::unique_ptr<class ThumbnailUrlCache> m_thumbnailUrls;
    std::shared_ptr<ImageLibraryState> m_state;
    QPointer<ImageLibraryModal> m_open;
};

} // namespace vellumo
