/*
 * A scrolling grid that groups library elements, lays the groups out in columns and can open one
 * accordion under a group's row to show its variants. setElements() builds the groups and their
 * captions, relayout() derives columns, tile width, row height and either the scroll range or the
 * widget's minimum height, and updateInView() finds the elements in the rendered rows, requests
 * their thumbnails, prunes the per-element caches and emits visibleChanged(). hitAt() maps a point
 * to a group and a part; a click acts only when press and release hit the same part. Theme,
 * language, palette, font and style changes bump m_lookGeneration, which makes every cached tile
 * repaint.
 */
#include "library/ui/ElementGridView.h"

#include "kit/I18n.h"
#include "kit/Theme.h"
#include "imaging/FileThumbnailLoader.h"
#include "imaging/RoundedBoxCache.h"
#include "library/ElementNames.h"
#include "core/Futures.h"
#include "core/Json.h"

#include <QFileInfo>
#include <QThreadPool>
#include "render/BackgroundPainters.h"
#include "render/DuotoneTexture.h"
#include "library/ImageUtilities.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace vellumo {

namespace {

// Minimum column widths for the non-virtualised grid, its compact form and the accordion, and the
// side of the star and menu buttons.
constexpr double MIN_COLUMN = 150;
constexpr double MIN_COMPACT_COLUMN = 78;
constexpr double MIN_ACCORDION_COLUMN = 120;
constexpr double BUTTON = 22;

} // namespace

// The view owns its thumbnail URL cache, which tests whether files exist, and reads it through
// m_thumbnailUrls.
ElementGridView::ElementGridView(FileThumbnailLoader* thumbnails, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_thumbnails(thumbnails)
    , m_ownThumbnailUrls(std::make_unique<ThumbnailUrlCache>(
          ThumbnailUrlCache::libraryRoots(), [](const QString& path) { return QFileInfo::exists(path); }))
    , m_thumbnailUrls(m_ownThumbnailUrls.get())
{
    setObjectName(QStringLiteral("element-grid"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(HOVER_PREFETCH_DELAY_MS);
    // After the pointer has rested on a tile for the prefetch delay, the element under it is
    // offered for prefetching.
    connect(&m_hoverTimer, &QTimer::timeout, this, [this] { emit hoverPrefetch(m_hoverElement); });
    m_flashTimer.setInterval(30);
    // Repaints every 30 ms while a flash fades and stops once FLASH_MS has passed.
    connect(&m_flashTimer, &QTimer::timeout, this, [this] {
        if (m_flashClock.elapsed() > FLASH_MS)
            m_flashTimer.stop();
        viewport()->update();
    });
    if (m_thumbnails)
        connect(m_thumbnails, &FileThumbnailLoader::thumbnailReady, this, [this] { viewport()->update(); });
    // Bumping the look generation makes every cached tile differ from its new look, so all are
    // repainted in the new theme or language.
    const auto restyle = [this] {
        ++m_lookGeneration;
        viewport()->update();
    };
    Theme::onChanged(this, restyle);
    I18n::onLanguageChanged(this, restyle);
}

ElementGridView::~ElementGridView() = default;

void ElementGridView::setOptions(const ElementGridOptions& options)
{
    m_options = options;
    ++m_lookGeneration;
    // The scroll bar is shown only when virtualised; otherwise relayout() gives the widget its
    // full content height for an outer scroll area.
    setVerticalScrollBarPolicy(options.virtualize ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    relayout();
}

void ElementGridView::setNamer(std::function<QString(const LibraryElement&)> namer)
{
    m_namer = std::move(namer);
}

void ElementGridView::setElements(LibraryElements elements)
{
    setElements(std::make_shared<const LibraryElements>(std::move(elements)));
}

// The grouping also applies the options' limit. Captions come from each group's representative,
// with duplicates numbered, and the key-to-index map serves the accordion. An open accordion stays
// open only if its group key is still present.
void ElementGridView::setElements(std::shared_ptr<const LibraryElements> elements)
{
    m_groups = groupElementVariants(std::move(elements), m_options.groupVariants, m_options.preferredOrientation,
        m_options.limit);
    QStringList names;
    names.reserve(int(m_groups.size()));
    m_groupOfKey.clear();
    for (size_t i = 0; i < m_groups.size(); ++i) {
        const LibraryElement& e = m_groups[i].representative();
        names << (m_namer ? m_namer(e) : e.name);
        m_groupOfKey.insert(m_groups[i].key(), int(i));
    }
    m_captions = numberDuplicateNames(names);
    if (!m_openAccordion.isEmpty() && !m_groupOfKey.contains(m_openAccordion))
        m_openAccordion.clear();
    ++m_generation;
    ++m_lookGeneration;
    relayout();
}

void ElementGridView::setSelectedIds(const QSet<QString>& ids)
{
    m_selected = ids;
    viewport()->update();
}

void ElementGridView::setFlashId(const QString& id)
{
    m_flashId = id;
    m_flashClock.restart();
    // An empty id never starts the timer, and flashing() is false for every element while the id
    // is empty.
    if (!id.isEmpty())
        m_flashTimer.start();
    viewport()->update();
}

// Forgets every resolved source, requested size and scaled copy and empties the in-view list, so
// updateInView() sees a change and asks for every visible thumbnail again.
void ElementGridView::refreshThumbnails()
{
    m_scaled.clear();
    m_sources.clear();
    m_asked.clear();
    m_pictureSizes.clear();
    m_inView.clear();
    updateInView();
    viewport()->update();
}

void ElementGridView::setOpenAccordion(const QString& key)
{
    // A key with no group closes the accordion.
    m_openAccordion = m_groupOfKey.contains(key) ? key : QString();
    relayout();
    // Scrolls just enough to show the accordion's bottom: with its bottom at 900, a 400-pixel
    // viewport and the bar at 300, 900 > 700 so the bar moves to 500, capped at its maximum.
    if (!m_openAccordion.isEmpty() && m_options.virtualize) {
        // Bring the opened accordion into view.
        const int row = accordionRow();
        const double bottom = rowTop(row) + m_layout.rowHeight + accordionHeight();
        QScrollBar* bar = verticalScrollBar();
        if (bottom > bar->value() + viewport()->height())
            bar->setValue(int(std::min<double>(bar->maximum(), bottom - viewport()->height())));
    }
}

void ElementGridView::relayout()
{
    // Before the widget has a width, the non-virtualised grid gets one column of the minimum
    // width.
    const double width = viewport()->width() > 0 ? viewport()->width() : 0;
    const int count = int(m_groups.size());
    if (m_options.virtualize) {
        m_layout = gridLayout(width > 0 ? std::optional<double>(width) : std::nullopt, m_options.compact, count);
    } else {
        const double minimum = m_options.compact ? MIN_COMPACT_COLUMN : MIN_COLUMN;
        // The column count is the largest n for which n tiles of the minimum width and n − 1 gaps
        // fit the width, at least one; the tiles then share the width left after the gaps.
        m_layout.columns = width > 0 ? std::max(1, int(std::floor((width + TILE_GAP) / (minimum + TILE_GAP)))) : 1;
        m_layout.tileWidth = width > 0 ? (width - TILE_GAP * (m_layout.columns - 1)) / m_layout.columns : minimum;
        m_layout.rows = count <= 0 ? 0 : (count + m_layout.columns - 1) / m_layout.columns;
    }
    // A compact row has a fixed height; otherwise the tile width is divided by the aspect, floored
    // at 0.1, and the caption strip added, plus the gap under each row.
    m_layout.rowHeight = (m_options.compact ? COMPACT_TILE_HEIGHT
                                            : m_layout.tileWidth / std::max(0.1, m_options.tileAspect) + CAPTION_HEIGHT)
        + TILE_GAP;
    const double height = contentHeight();
    if (m_options.virtualize) {
        QScrollBar* bar = verticalScrollBar();
        bar->setPageStep(viewport()->height());
        bar->setRange(0, std::max(0, int(std::ceil(height - viewport()->height()))));
    } else {
        // Without virtualisation the whole content height becomes the minimum height, so an
        // enclosing scroll area does the scrolling.
        setMinimumHeight(int(std::ceil(height)));
        updateGeometry();
    }
    updateInView();
    viewport()->update();
}

double ElementGridView::contentHeight() const
{
    return m_layout.rows * m_layout.rowHeight + accordionHeight();
}

// Returns the grid row holding the open group, or -1 when no accordion is open or its key has no
// group.
int ElementGridView::accordionRow() const
{
    if (m_openAccordion.isEmpty())
        return -1;
    const int g = m_groupOfKey.value(m_openAccordion, -1);
    return g < 0 ? -1 : g / std::max(1, m_layout.columns);
}

// The accordion has its own column count from the viewport width, independent of the grid's
// columns.
int ElementGridView::accordionColumns() const
{
    const double width = std::max(1, viewport()->width());
    return std::max(1, int(std::floor((width + TILE_GAP) / (MIN_ACCORDION_COLUMN + TILE_GAP))));
}

double ElementGridView::accordionTileWidth() const
{
    const int columns = accordionColumns();
    return (std::max(1, viewport()->width()) - TILE_GAP * (columns - 1)) / double(columns);
}

// Header plus as many rows of variant tiles as needed plus a gap: 5 variants in 3 columns take 2
// rows. Zero when no accordion is open.
double ElementGridView::accordionHeight() const
{
    const int g = m_openAccordion.isEmpty() ? -1 : m_groupOfKey.value(m_openAccordion, -1);
    if (g < 0)
        return 0;
    const int variants = int(m_groups[size_t(g)].variants.size());
    const int rows = (variants + accordionColumns() - 1) / accordionColumns();
    const double row = accordionTileWidth() / std::max(0.1, m_options.tileAspect) + CAPTION_HEIGHT + TILE_GAP;
    return ACCORDION_HEADER + rows * row + TILE_GAP;
}

// Rows below the open accordion are pushed down by its height; the accordion's own row and those
// above are not.
double ElementGridView::rowTop(int row) const
{
    const int acc = accordionRow();
    return row * m_layout.rowHeight + (acc >= 0 && row > acc ? accordionHeight() : 0);
}

// Without virtualisation every row is rendered. With an accordion open, the rows visible when
// shifted up by its height are added, so the rows below it are not missed; the range may include
// rows that paint then skips as off-screen.
RowRange ElementGridView::renderedRows() const
{
    if (!m_options.virtualize)
        return RowRange {0, m_layout.rows, 0, 0};
    const double top = verticalScrollBar()->value();
    RowRange range = visibleRowRange(top, viewport()->height(), m_layout.rowHeight, m_layout.rows);
    const double acc = accordionHeight();
    if (acc > 0) {
        // Rows under the accordion sit lower by its height.
        const RowRange below = visibleRowRange(std::max(0.0, top - acc), viewport()->height(), m_layout.rowHeight,
            m_layout.rows);
        range.first = std::min(range.first, below.first);
        range.last = std::max(range.last, below.last);
    }
    return range;
}

QRectF ElementGridView::tileRect(int group) const
{
    const int columns = std::max(1, m_layout.columns);
    const int row = group / columns, column = group % columns;
    const double scroll = m_options.virtualize ? verticalScrollBar()->value() : 0;
    // In viewport coordinates; the height leaves out the gap under the row.
    return QRectF(column * (m_layout.tileWidth + TILE_GAP), rowTop(row) - scroll, m_layout.tileWidth,
        m_layout.rowHeight - TILE_GAP);
}

QRectF ElementGridView::accordionTileRect(int variant) const
{
    // An empty rectangle when no accordion is open.
    const int row = accordionRow();
    if (row < 0)
        return {};
    const int columns = accordionColumns();
    const double width = accordionTileWidth();
    const double rowHeight = width / std::max(0.1, m_options.tileAspect) + CAPTION_HEIGHT + TILE_GAP;
    const double scroll = m_options.virtualize ? verticalScrollBar()->value() : 0;
    const double top = rowTop(row) + m_layout.rowHeight + ACCORDION_HEADER - scroll;
    return QRectF((variant % columns) * (width + TILE_GAP), top + (variant / columns) * rowHeight, width,
        rowHeight - TILE_GAP);
}

QRectF ElementGridView::starRect(const QRectF& tile) const
{
    return QRectF(tile.right() - BUTTON - 4, tile.top() + 4, BUTTON, BUTTON);
}

QRectF ElementGridView::menuRect(const QRectF& tile) const
{
    const double pictureBottom = m_options.compact ? tile.bottom() : tile.bottom() - CAPTION_HEIGHT;
    return QRectF(tile.right() - BUTTON - 4, pictureBottom - BUTTON - 4, BUTTON, BUTTON);
}

int ElementGridView::groupAt(const QPoint& pos) const
{
    const Hit hit = hitAt(pos);
    // Only grid tiles count: a variant, the close mark, the accordion header or empty space gives
    // -1.
    return hit.part == Hit::Part::None || hit.part == Hit::Part::Variant || hit.part == Hit::Part::Close ? -1 : hit.group;
}

ElementGridView::Hit ElementGridView::hitAt(const QPointF& pos) const
{
    Hit hit;
    const int acc = accordionRow();
    // The accordion lies between grid rows, so it is tested first; any point in it returns its
    // group. The header gives part None except the close square at its right; between variant
    // tiles the part stays None too.
    if (acc >= 0) {
        const double scroll = m_options.virtualize ? verticalScrollBar()->value() : 0;
        const double top = rowTop(acc) + m_layout.rowHeight - scroll;
        if (pos.y() >= top && pos.y() < top + accordionHeight()) {
            hit.group = m_groupOfKey.value(m_openAccordion);
            if (pos.y() < top + ACCORDION_HEADER) {
                if (pos.x() > viewport()->width() - ACCORDION_HEADER)
                    hit.part = Hit::Part::Close;
                return hit;
            }
            const auto& variants = m_groups[size_t(hit.group)].variants;
            for (int v = 0; v < int(variants.size()); ++v)
                if (accordionTileRect(v).contains(pos)) {
                    hit.part = Hit::Part::Variant;
                    hit.variant = v;
                }
            return hit;
        }
    }
    const RowRange rows = renderedRows();
    for (int g = rows.first * m_layout.columns; g < std::min<int>(int(m_groups.size()), rows.last * m_layout.columns);
         ++g) {
        const QRectF tile = tileRect(g);
        if (!tile.contains(pos))
            continue;
        hit.group = g;
        hit.part = Hit::Part::Tile;
        // In selection mode the whole tile is the check box; otherwise the star and then the menu
        // button are tested before the plain tile.
        if (m_options.selectionMode) {
            hit.part = Hit::Part::Check;
        } else if (m_options.showFavorite && starRect(tile).contains(pos)) {
            hit.part = Hit::Part::Star;
        } else if (m_options.showMenu && menuRect(tile).contains(pos)) {
            hit.part = Hit::Part::Menu;
        }
        return hit;
    }
    return hit;
}

bool ElementGridView::available(const LibraryElement& element) const
{
    return isElementAvailable(element, m_options.offline);
}

bool ElementGridView::flashing(const LibraryElement& element) const
{
    // The clock must have been started and the flash must still be within FLASH_MS.
    return !m_flashId.isEmpty() && element.id == m_flashId && m_flashClock.isValid() && m_flashClock.elapsed() < FLASH_MS;
}

void ElementGridView::updateInView()
{
    // The in-view list is the elements of the rendered groups plus, for an open accordion that is
    // not a series, its variants other than the representative.
    const RowRange rows = renderedRows();
    const int first = rows.first * m_layout.columns;
    const int end = std::min<int>(int(m_groups.size()), rows.last * m_layout.columns);
    LibraryElements now = elementsInView(m_groups, first, end);
    const int acc = m_openAccordion.isEmpty() ? -1 : m_groupOfKey.value(m_openAccordion, -1);
    if (acc >= 0 && m_groups[size_t(acc)].kind != GroupKind::Series)
        for (const LibraryElement& v : m_groups[size_t(acc)].variants)
            if (v.id != m_groups[size_t(acc)].representative().id)
                now.push_back(v);
    // Nothing is requested or pruned when the same ids are in view in the same order.
    bool same = now.size() == m_inView.size();
    for (size_t i = 0; same && i < now.size(); ++i)
        same = now[i].id == m_inView[i].id;
    if (same)
        return;
    m_inView = std::move(now);
    // Files are decoded for the tiles painted: the representatives on the
    // grid, the variants in the open accordion.
    QSet<QString> onGrid, inAccordion;
    for (int g = first; g < end; ++g)
        onGrid.insert(m_groups[size_t(g)].representative().id);
    if (acc >= 0)
        for (const LibraryElement& v : m_groups[size_t(acc)].variants)
            inAccordion.insert(v.id);
    const double ratio = devicePixelRatioF();
    // The rooms are computed once for all tiles, since every grid tile has one size and every
    // accordion tile another.
    const QSize gridRoom = pictureRoom(pictureBox(QRectF(0, 0, m_layout.tileWidth, m_layout.rowHeight - TILE_GAP), false), ratio);
    const QSize accordionRoom = pictureRoom(pictureBox(accordionTileRect(0), true), ratio);
    QSet<QString> shown;
    for (const LibraryElement& e : m_inView) {
        shown.insert(e.id);
        // Elements that are not grid representatives get an empty room: their source is resolved
        // and textures or data URLs loaded, but no file is decoded for the grid.
        requestThumbnail(e, onGrid.contains(e.id) ? gridRoom : QSize());
        if (inAccordion.contains(e.id))
            requestThumbnail(e, accordionRoom);
    }
    // Scaled pictures and cached tiles of elements no longer in view are dropped.
    const auto prune = [&shown](auto& byId) {
        for (auto it = byId.begin(); it != byId.end();)
            it = shown.contains(it.key()) ? std::next(it) : byId.erase(it);
    };
    prune(m_scaled);
    prune(m_tiles);
    prune(m_accordionTiles);
    emit visibleChanged(m_inView);
}

// Resolves an element's source once per id; textures and data URLs are loaded once into
// m_pictures. File thumbnails are asked for by size, again only when the size differs from the
// last one requested for that id.
void ElementGridView::requestThumbnail(const LibraryElement& element, QSize pixels)
{
    if (!m_asked.contains(element.id)) {
        m_asked.insert(element.id);
        const ThumbnailSource source = m_thumbnailUrls->elementThumbnailUrl(element);
        m_sources.insert(element.id, source);
        const QString id = element.id;
        switch (source.kind) {
        case ThumbnailSource::Kind::Texture:
            keepPicture(id, m_textures.load(source.path, source.tint, IMAGE_THUMBNAIL_SIDE));
            break;
        case ThumbnailSource::Kind::DataUrl:
            keepPicture(id, runOnPool(m_thumbnails ? m_thumbnails->pool() : nullptr, [url = source.path] {
                return FileThumbnailLoader::decodeScaled(dataUrlToBytes(url), QSize());
            }));
            break;
        default:
            break;
        }
    }
    // m_asked and m_sources are filled and cleared together, so the source found here exists.
    const auto source = m_sources.constFind(element.id);
    if (!pixels.isEmpty() && source->kind == ThumbnailSource::Kind::File && m_pictureSizes.value(element.id) != pixels)
        requestPicture(element.id, source->path, pixels);
}

void ElementGridView::requestPicture(const QString& id, const QString& path, QSize pixels)
{
    if (!m_thumbnails)
        return;
    // The size is recorded before asking, so a later request for the same size is skipped.
    m_pictureSizes.insert(id, pixels);
    // Decoded, scaled and fitted off the interface thread: a paint only
    // copies the result.
    m_thumbnails->request(path, pixels, FileThumbnailLoader::Fit::Within);
}

// The caption strip is taken off the tile unless it is a compact grid tile.
QRectF ElementGridView::pictureBox(const QRectF& tile, bool small) const
{
    const bool compact = m_options.compact && !small;
    return QRectF(tile.left(), tile.top(), tile.width(), compact ? tile.height() : tile.height() - CAPTION_HEIGHT);
}

// The picture's room is the box inset 6 pixels on each side, in device pixels, at least 1: a
// 150×120 box at ratio 2 gives 138×108 logical, 276×216 pixels.
QSize ElementGridView::pictureRoom(const QRectF& box, double ratio)
{
    const QRectF room = box.adjusted(6, 6, -6, -6);
    return QSize(std::max(1, int(std::lround(room.width() * ratio))), std::max(1, int(std::lround(room.height() * ratio))));
}

bool ElementGridView::paintsPattern(const LibraryElement& element)
{
    // Generated backgrounds are painted as patterns, except those whose fond is an object with
    // type "texture".
    return element.isGeneratedBackground()
        && !(element.fond->is_object() && jsonStringOr(*element.fond, "type", "") == "texture");
}

// Gives the tile cache a value that changes when the picture changes: -1 for patterns, the cache
// key of the loader's image for files (which changes when the thumbnail arrives), of the kept
// picture for textures and data URLs, and 0 otherwise.
qint64 ElementGridView::pictureKey(const LibraryElement& element, const QRectF& box) const
{
    if (paintsPattern(element))
        return -1;
    const ThumbnailSource source = m_sources.value(element.id);
    switch (source.kind) {
    case ThumbnailSource::Kind::File:
        return m_thumbnails
            ? m_thumbnails->image(source.path, pictureRoom(box, devicePixelRatioF()), FileThumbnailLoader::Fit::Within).cacheKey()
            : 0;
    case ThumbnailSource::Kind::Texture:
    case ThumbnailSource::Kind::DataUrl:
        return m_pictures.value(element.id).cacheKey();
    default:
        return 0;
    }
}

void ElementGridView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange
        || event->type() == QEvent::StyleChange)
        ++m_lookGeneration;
    QAbstractScrollArea::changeEvent(event);
}

// Stores the picture when its future settles and repaints; failures are dropped, and the QPointer
// guards a view destroyed meanwhile.
void ElementGridView::keepPicture(const QString& id, QFuture<QImage> picture)
{
    QPointer<ElementGridView> self(this);
    whenSettled(
        picture, this, "vignette de la grille",
        [self, id](const QImage& image) {
            if (!self)
                return;
            self->m_pictures.insert(id, image);
            self->viewport()->update();
        },
        [](const std::exception_ptr&) {});
}

qint64 ElementGridView::takeLongestPaintMs()
{
    const qint64 v = m_longestPaintMs;
    m_longestPaintMs = 0;
    return v;
}

QSize ElementGridView::sizeHint() const
{
    // Without virtualisation the height hint is the exact content height.
    return QSize(4 * (TILE_WIDTH + TILE_GAP), m_options.virtualize ? 480 : int(std::ceil(contentHeight())));
}

QSize ElementGridView::minimumSizeHint() const
{
    return QSize(MIN_COMPACT_COLUMN, m_options.virtualize ? 120 : int(std::ceil(contentHeight())));
}

void ElementGridView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// Tile positions are computed from the scroll bar's value, so scrolling only needs the in-view
// list refreshed and a repaint.
void ElementGridView::scrollContentsBy(int, int)
{
    updateInView();
    viewport()->update();
}

void ElementGridView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = hitAt(event->position());
    event->accept();
}

void ElementGridView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Hit hit = hitAt(event->position());
    const Hit pressed = m_pressed;
    m_pressed = {};
    // A release acts only on the part, group and variant where the press began, so dragging off a
    // tile cancels the click.
    if (hit.part == Hit::Part::None || hit.part != pressed.part || hit.group != pressed.group
        || hit.variant != pressed.variant)
        return;
    const ElementGroup& group = m_groups[size_t(hit.group)];
    const LibraryElement rep = group.representative();
    switch (hit.part) {
    case Hit::Part::Check:
        emit selectionToggled(rep);
        return;
    case Hit::Part::Star:
        emit favoriteToggled(rep);
        return;
    case Hit::Part::Menu: {
        const QRectF r = menuRect(tileRect(hit.group));
        emit menuRequested(rep, QRect(viewport()->mapToGlobal(r.topLeft().toPoint()), r.size().toSize()));
        return;
    }
    case Hit::Part::Close:
        setOpenAccordion({});
        return;
    case Hit::Part::Variant: {
        const LibraryElement variant = group.variants[size_t(hit.variant)];
        if (available(variant))
            emit picked(variant);
        return;
    }
    case Hit::Part::Tile:
        // A series always toggles its accordion; outside the compact grid, any group whose
        // representative is not a background does too. Otherwise the element is picked if
        // available: a compact background tile is picked at once.
        if (group.kind == GroupKind::Series || (rep.kind != QLatin1String(ELEMENT_KIND_BACKGROUND) && !m_options.compact)) {
            setOpenAccordion(m_openAccordion == group.key() ? QString() : group.key());
            return;
        }
        if (available(rep))
            emit picked(rep);
        return;
    default:
        return;
    }
}

void ElementGridView::mouseMoveEvent(QMouseEvent* event)
{
    const Hit hit = hitAt(event->position());
    // The prefetch timer restarts only when the pointer reaches another tile or moves between a
    // grid tile and a variant; the close mark and the accordion header start nothing.
    const bool sameTile = hit.group == m_hover.group && hit.variant == m_hover.variant
        && (hit.part == Hit::Part::Variant) == (m_hover.part == Hit::Part::Variant);
    if (!sameTile) {
        m_hoverTimer.stop();
        if (m_options.hoverPrefetch && hit.group >= 0 && hit.part != Hit::Part::Close) {
            const ElementGroup& group = m_groups[size_t(hit.group)];
            if (hit.part == Hit::Part::Variant) {
                m_hoverElement = group.variants[size_t(hit.variant)];
                m_hoverTimer.start();
            } else if (hit.part != Hit::Part::None) {
                m_hoverElement = group.representative();
                m_hoverTimer.start();
            }
        }
    }
    m_hover = hit;
    viewport()->setCursor(hit.part == Hit::Part::None ? Qt::ArrowCursor : Qt::PointingHandCursor);
    viewport()->update();
}

void ElementGridView::leaveEvent(QEvent* event)
{
    m_hoverTimer.stop();
    m_hover = {};
    viewport()->update();
    QAbstractScrollArea::leaveEvent(event);
}

bool ElementGridView::viewportEvent(QEvent* event)
{
    // Leaving the viewport clears hover here as leaveEvent does for the widget.
    if (event->type() == QEvent::Leave) {
        m_hoverTimer.stop();
        m_hover = {};
        viewport()->update();
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Hit hit = hitAt(help->pos());
        QString text;
        if (hit.group >= 0 && hit.part != Hit::Part::None) {
            const ElementGroup& group = m_groups[size_t(hit.group)];
            const LibraryElement& e = hit.part == Hit::Part::Variant ? group.variants[size_t(hit.variant)] : group.representative();
            switch (hit.part) {
            case Hit::Part::Star:
                text = I18n::t(e.is_favorite ? QStringLiteral("imageLibrary.unfavorite") : QStringLiteral("imageLibrary.favorite"));
                break;
            case Hit::Part::Menu:
                text = I18n::t(QStringLiteral("imageLibrary.tileMenu"));
                break;
            case Hit::Part::Close:
                text = I18n::t(QStringLiteral("imageLibrary.collapse"));
                break;
            default:
                // Plain tiles, check boxes and variants show the element's name, with notes for
                // series, unavailability, missing tags and the user's own elements.
                text = hit.part == Hit::Part::Variant ? (m_namer ? m_namer(e) : e.name) : m_captions.value(hit.group);
                if (group.kind == GroupKind::Series && hit.part != Hit::Part::Variant)
                    text = I18n::t(QStringLiteral("imageLibrary.openSeries"), {{QStringLiteral("name"), text}});
                if (!available(e))
                    text += QStringLiteral(" — ") + I18n::t(QStringLiteral("imageLibrary.unavailable"));
                if (m_options.markUntagged && e.tags.isEmpty() && e.free_tags.isEmpty())
                    text += QStringLiteral("\n") + I18n::t(QStringLiteral("imageLibrary.untaggedMarker"));
                if (m_options.showOrigin && e.isUser())
                    text += QStringLiteral("\n") + I18n::t(QStringLiteral("imageLibrary.tabMyElements"));
            }
        }
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        // Returning true consumes the tooltip event so the default tooltip handling does not run.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace vellumo

#include "moc_ElementGridView.cpp"
