#pragma once

// One painted grid of library elements: square tiles (or the canvas's
// proportions), only the rows in view painted, the variants of a piece
// behind one tile that opens an accordion across the row under it. It shows
// the list it is given; ElementGrid loads that list from the store.
//
// Thumbnails are read and decoded off the interface thread (mirror files and
// the user's folder only) and asked for only for the tiles in view.

#include "kit/Tr.h"
#include "imaging/RoundedBoxCache.h"
#include "library/ElementGroups.h"
#include "render/DuotoneTexture.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace vellumo {

class FileThumbnailLoader;

struct ElementGridOptions
{
    bool virtualize = true; // scrolls by itself; otherwise as tall as its tiles
    bool compact = false;
    bool groupVariants = false;
    QString preferredOrientation;
    bool offline = false;
    bool showFavorite = false;
    bool showMenu = false;
    bool selectionMode = false;
    bool showOrigin = false;
    bool markUntagged = false;
    bool hoverPrefetch = false;
    double tileAspect = 1.0; // width over height
    std::optional<int> limit;
};

class ElementGridView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // `thumbnails` may be null (no file thumbnails, only patterns).
    explicit ElementGridView(FileThumbnailLoader* thumbnails, QWidget* parent = nullptr);
    ~ElementGridView() override;

    // Where the thumbnails' mirror files are looked up: the page's cache,
    // which must outlive the view; else one of the view's own.
    void setThumbnailUrls(ThumbnailUrlCache* urls) { m_thumbnailUrls = urls; }

    void setOptions(const ElementGridOptions& options);
    const ElementGridOptions& options() const { return m_options; }
    // How a tile is captioned (the composed name); the stored name without.
    void setNamer(std::function<QString(const LibraryElement&)> namer);
    // Where the tinted textures of pattern tiles come from; none: they show
    // as their flat tint.
    void setTextures(TextureAccess textures) { m_textures = textures; }
    void setElements(LibraryElements elements);
    // Shows a list shared with the caller, never copied.
    void setElements(std::shared_ptr<const LibraryElements> elements);
    const ElementGroups& groups() const { return m_groups; }
    // The caption of each group, numbered where names repeat.
    const QStringList& captions() const { return m_captions; }
    void setSelectedIds(const QSet<QString>& ids);
    void setFlashId(const QString& id);
    // Resolves the thumbnails in view again (a download arrived, a reload).
    void refreshThumbnails();

    QString openAccordion() const { return m_openAccordion; }
    void setOpenAccordion(const QString& key);

    // Geometry for tests and for the overlays anchored on a tile, in
    // viewport coordinates.
    GridLayout layout() const { return m_layout; }
    RowRange renderedRows() const;
    QRectF tileRect(int group) const;
    QRectF accordionTileRect(int variant) const;
    QRectF starRect(const QRectF& tile) const;
    QRectF menuRect(const QRectF& tile) const;
    int groupAt(const QPoint& viewportPos) const;
    // The elements whose thumbnails are in view, as last reported.
    const LibraryElements& inView() const { return m_inView; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The timer of the hover prefetch (for checks).
    QTimer* hoverTimer() { return &m_hoverTimer; }
    // The longest a paint took since the last call, in milliseconds.
    qint64 takeLongestPaintMs();

signals:
    void picked(const LibraryElement& element);
    void favoriteToggled(const LibraryElement& element);
    void menuRequested(const LibraryElement& element, const QRect& buttonGlobalRect);
    void selectionToggled(const LibraryElement& element);
    void hoverPrefetch(const LibraryElement& element);
    void visibleChanged(const LibraryElements& elements);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    static constexpr double ACCORDION_HEADER = 36;
    static constexpr int FLASH_MS = 900;
    struct Hit
    {
        enum class Part { None, Tile, Star, Menu, Check, Close, Variant } part = Part::None;
        int group = -1;
        int variant = -1;
    };
    void relayout();
    double contentHeight() const;
    double rowTop(int row) const;
    int accordionRow() const;
    double accordionHeight() const;
    int accordionColumns() const;
    double accordionTileWidth() const;
    Hit hitAt(const QPointF& pos) const;
    void updateInView();
    // Resolves where the element's picture comes from, once; with `pixels`,
    // also has its file decoded at that size (see pictureRoom).
    void requestThumbnail(const LibraryElement& element, QSize pixels = {});
    void requestPicture(const QString& id, const QString& path, QSize pixels);
    // The picture's box in a tile, and the room a thumbnail is fitted in
    // (the box less its margin) in device pixels.
    QRectF pictureBox(const QRectF& tile, bool small) const;
    static QSize pictureRoom(const QRectF& box, double ratio);
    // The tile drawn from its cached image, made again when its look changed.
    void drawCachedTile(QPainter& p, const QRectF& tile, const LibraryElement& element, const QString& caption,
        const ElementGroup* group, bool small);
    // A generated background other than a texture: painted from its pattern,
    // with no picture to resolve or wait for (none is asked for it).
    static bool paintsPattern(const LibraryElement& element);
    // What identifies the picture a tile shows now (0 for none).
    qint64 pictureKey(const LibraryElement& element, const QRectF& box) const;
    // Shows `picture` on the element's tile once it is decoded.
    void keepPicture(const QString& id, QFuture<QImage> picture);
    void paintTile(QPainter& p, const QRectF& box, const LibraryElement& element, const QString& caption,
        const ElementGroup* group, bool hovered, bool small);
    // The picture inside `box`; what reaches the box's edges is cut to
    // `rounded`.
    void paintPicture(QPainter& p, const QRectF& box, const QPainterPath& rounded, const LibraryElement& element);
    // Moved to the nearest whole device pixel, so that cached images are
    // copied without filtering.
    QRectF onDevicePixels(const QRectF& rect) const;
    bool available(const LibraryElement& element) const;
    bool flashing(const LibraryElement& element) const;

    FileThumbnailLoader* m_thumbnails;
    std::unique_ptr<ThumbnailUrlCache> m_ownThumbnailUrls;
    ThumbnailUrlCache* m_thumbnailUrls;
    TextureAccess m_textures;
    ElementGridOptions m_options;
    std::function<QString(const LibraryElement&)> m_namer;
    ElementGroups m_groups;
    QStringList m_captions;
    QHash<QString, int> m_groupOfKey;
    QSet<QString> m_selected;
    QString m_flashId;
    QElapsedTimer m_flashClock;
    QTimer m_flashTimer;
    QString m_openAccordion;
    GridLayout m_layout;
    LibraryElements m_inView;
    QHash<QString, ThumbnailSource> m_sources;  // by element id
    QHash<QString, QImage> m_pictures;          // textures and embedded pictures, by element id
    // Each picture in view already scaled to its tile, so that a paint only
    // copies pixels: by element id.
    struct ScaledPicture
    {
        qint64 source = 0; // the cacheKey of the picture it was made from
        QSize size;
        QImage image;
    };
    QHash<QString, ScaledPicture> m_scaled;
    QSet<QString> m_asked;
    QHash<QString, QSize> m_pictureSizes; // by element id: the size its file was last asked at
    // Each tile in view painted once into an image, so that scrolling only
    // copies pixels: by element id, for the grid and for the accordion.
    struct TileLook
    {
        QSizeF size;
        double ratio = 1;
        QString caption;
        qint64 picture = 0;
        bool selected = false;
        bool open = false;
        quint64 generation = 0;
        bool operator==(const TileLook&) const = default;
    };
    struct TileImage
    {
        TileLook look;
        QImage image;
    };
    QHash<QString, TileImage> m_tiles;
    RoundedBoxCache m_cards;
    QImage m_stripes; // the placeholder of a picture box
    QColor m_stripesColour;
    QHash<QString, TileImage> m_accordionTiles;
    // Bumped whenever every tile may look different (list, options, theme,
    // language, palette, font).
    quint64 m_lookGeneration = 0;
    Hit m_hover;
    Hit m_pressed;
    QTimer m_hoverTimer;
    LibraryElement m_hoverElement;
    qint64 m_longestPaintMs = 0;
    quint64 m_generation = 0;
};

} // namespace vellumo
