#pragma once

// What the image library dialog and its flows share: the services it works
// over, what its opener asks of it, and what it keeps between openings.

#include "controls/BackgroundValue.h"
#include "core/ImageSource.h"
#include "platform/DialogService.h"
#include "render/DuotoneTexture.h"

#include <QFuture>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace vellumo {

class CatalogRemoteLoader;
class CatalogueContext;
class ElementsRepository;
class FileThumbnailLoader;
class ImageCache;
class LocalStorage;
class PieceDownloads;
class PieceQueue;
class PlacementCache;
class ThumbnailUrlCache;
class UsedPiecesIndex;

// One image to put on the layout.
struct PlaceImageRequest
{
    // The picture (a data URL held as its bytes), as the page's image cache
    // read it while preparing the placement: the placed image shares it,
    // and the stage finds that read under it.
    ImageSourcePtr source;
    int width = 0;
    int height = 0;
    std::optional<QRectF> crop;
    int placementIndex = 0;
    std::optional<QString> catalogElementId;
    bool asBackground = false;
    std::optional<bool> tintable;
};

struct ImageLibraryServices
{
    ElementsRepository* elements = nullptr;
    CatalogueContext* catalogue = nullptr;
    CatalogRemoteLoader* loader = nullptr;
    PieceDownloads* downloads = nullptr;
    PieceQueue* queue = nullptr;
    UsedPiecesIndex* usedPieces = nullptr;        // optional
    FileThumbnailLoader* thumbnails = nullptr;    // optional
    // The page's image cache: a picture prepared for placement is read
    // through it, and the stage draws the placed image from that read.
    // None: read for the placement alone.
    ImageCache* images = nullptr;
    // The placements prepared for the page's dialogs; none: every pick
    // reads its picture.
    PlacementCache* placements = nullptr;
    // The mirror files the page's grids found; none: each grid keeps its
    // own.
    ThumbnailUrlCache* thumbnailUrls = nullptr;
    // The tinted textures of pattern backgrounds; none: flat tints.
    TextureAccess textures;
    // The system's file chooser (through the dialog service).
    std::function<QFuture<QStringList>(const OpenDialogOptions&)> chooseFiles;
    // The imported font families, for the recommended fonts.
    std::function<QStringList()> importedFontFamilies;
    // Where the dialog's view, tab and "add to library" choice are kept;
    // none: they are not.
    LocalStorage* storage = nullptr;
};

struct ImageLibraryProps
{
    std::function<void()> onClose;
    std::function<void(const PlaceImageRequest&)> onPlaceImage;
    std::function<void(const std::vector<PlaceImageRequest>&)> onPlaceImages;
    std::function<void(const BackgroundValue&)> onApplyBackgroundFill;
    QString contentType = QStringLiteral("layout");
    double canvasWidth = 0;
    double canvasHeight = 0;
    bool pickBackground = false;
    bool manageOnly = false;
};

struct LibraryFilterState
{
    QString search;
    QString type; // "", "ornament", "background", "logo"
    QStringList colours;
    QString material;
    QString motif;
    QString occasion;
    QString orientation;
    QString collection;
    bool includeMine = false;
    bool untagged = false;
    QString usage = QStringLiteral("tous"); // "tous", "utilises", "jamais"

    // Whether "clear the filters" has anything to clear.
    bool anySet(bool userView) const;
    bool operator==(const LibraryFilterState&) const = default;
};

// What the dialog keeps between openings.
struct ImageLibraryState
{
    QString view;       // "favorites", "catalog", "user"
    QString catalogTab; // "collections", "fonds", "ornements"
    LibraryFilterState filters;
    bool catalogSynced = false;
    bool reconciled = false;
    bool offline = false;
    QString syncReason;
    std::optional<qint64> lastSyncOk;
    QString catalogState = QStringLiteral("loading"); // "loading", "ready", "empty"
    bool addToLibrary = false;
    QSet<QString> unresolvedLogged;

    // The view and tab remembered in `storage` ("catalog", "collections" by
    // default, and without a storage).
    static ImageLibraryState remembered(const LocalStorage* storage);
};

} // namespace vellumo
