// How an element grid paints: the tiles in view, their pictures (a
// thumbnail, a generated background's pattern, a duotone texture), their
// badges and captions, and the open accordion.

#include "library/ui/ElementGridView.h"

#include "kit/I18n.h"
#include "kit/Theme.h"
#include "imaging/FileThumbnailLoader.h"
#include "imaging/RoundedBoxCache.h"
#include "library/ElementNames.h"
#include "core/Futures.h"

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

// Falls back to the given colour when the theme has no valid colour for the token.
QColor themed(const char* token, const QColor& fallback)
{
    const QColor c = Theme::color(QString::fromLatin1(token));
    return c.isValid() ? c : fallback;
}

// Fits the picture inside the box, keeping its aspect and centring it: a 200×100 picture in a
// 100×100 box becomes 100×50 at y offset 25. An empty picture takes the whole box.
QRectF contained(const QSizeF& picture, const QRectF& box)
{
    if (picture.isEmpty())
        return box;
    const QSizeF s = picture.scaled(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height());
}

// Scales the picture to fill the box, overflowing on one axis, centred: 200×100 in a 100×100 box
// stays 200×100 with its left edge at -50. An empty picture takes the box.
QRectF covering(const QSizeF& picture, const QRectF& box)
{
    if (picture.isEmpty())
        return box;
    const QSizeF s = picture.scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    return QRectF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height());
}

} // namespace

// Paints a tile once into an off-screen image stored per element id, with grid and accordion tiles
// kept in separate maps, and reuses it while its TileLook is unchanged: size, pixel ratio,
// caption, picture key, selection, accordion state and look generation. The cached image is always
// painted without hover, so hovered or flashing tiles are painted directly by paintEvent instead.
void ElementGridView::drawCachedTile(QPainter& p, const QRectF& tile, const LibraryElement& element,
    const QString& caption, const ElementGroup* group, bool small)
{
    const double ratio = devicePixelRatioF();
    TileLook look;
    look.size = tile.size();
    look.ratio = ratio;
    look.caption = caption;
    look.picture = pictureKey(element, pictureBox(tile, small));
    look.selected = m_selected.contains(element.id);
    look.open = group && m_openAccordion == group->key();
    look.generation = m_lookGeneration;
    TileImage& cached = (small ? m_accordionTiles : m_tiles)[element.id];
    if (cached.image.isNull() || !(cached.look == look)) {
        // Device pixels are rounded up so the image covers the whole tile: 150.5 logical pixels at
        // ratio 2 gives 301, and 100.3 at ratio 1.5 gives 151.
        const QSize pixels(int(std::ceil(tile.width() * ratio)), int(std::ceil(tile.height() * ratio)));
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter q(&image);
        q.setRenderHints(p.renderHints());
        // The tile is painted at the image origin; it is placed at the tile's top-left only when
        // copied.
        paintTile(q, QRectF(QPointF(0, 0), tile.size()), element, caption, group, false, small);
        q.end();
        cached = {std::move(look), std::move(image)};
    }
    drawUnscaled(p, tile.topLeft(), cached.image);
}

// Snaps the top-left corner to the device pixel grid while keeping the size: a left of 10.3 at
// ratio 2 becomes round(20.6)/2 = 10.5.
QRectF ElementGridView::onDevicePixels(const QRectF& rect) const
{
    const double ratio = devicePixelRatioF();
    return QRectF(QPointF(std::round(rect.left() * ratio) / ratio, std::round(rect.top() * ratio) / ratio), rect.size());
}

// Picks one of four ways to fill the picture box: a generated background's pattern clipped to the
// corners; a file thumbnail from the loader at the room size; a texture or data-URL picture kept
// in m_pictures, scaled and cached per element; or, when none is ready, a striped placeholder.
void ElementGridView::paintPicture(QPainter& p, const QRectF& box, const QPainterPath& rounded,
    const LibraryElement& element)
{
    const ThumbnailSource source = m_sources.value(element.id);
    if (paintsPattern(element)) {
        p.save();
        p.setClipPath(rounded);
        paintFond(p, *element.fond, box);
        p.restore();
        return;
    }
    // The painter may target the viewport or a cached tile image, so the pixel ratio is read from
    // its device, with 1.0 when it has none.
    const double ratio = p.device() ? p.device()->devicePixelRatio() : 1.0;
    QImage image;
    if (source.kind == ThumbnailSource::Kind::File && m_thumbnails) {
        const QSize room = pictureRoom(box, ratio);
        image = m_thumbnails->image(source.path, room, FileThumbnailLoader::Fit::Within);
        if (!image.isNull()) {
            // Already fitted to the room, which lies inside the rounded
            // corners: copied centred, pixel for pixel, without a clip.
            const QSizeF size = QSizeF(image.size()) / ratio;
            const QPointF at(std::round((box.center().x() - size.width() / 2) * ratio) / ratio,
                std::round((box.center().y() - size.height() / 2) * ratio) / ratio);
            image.setDevicePixelRatio(ratio);
            drawUnscaled(p, at, image);
            return;
        }
        // Asks for the thumbnail only when the loader neither has it nor is already fetching that
        // size, so repeated paints do not queue it again; the loader's thumbnailReady signal
        // repaints the viewport later.
        if (!m_thumbnails->isKnown(source.path, room, FileThumbnailLoader::Fit::Within)
            && !m_thumbnails->isPending(source.path, room, FileThumbnailLoader::Fit::Within))
            requestPicture(element.id, source.path, room);
    } else if (source.kind == ThumbnailSource::Kind::Texture || source.kind == ThumbnailSource::Kind::DataUrl) {
        image = m_pictures.value(element.id);
    }
    if (!image.isNull()) {
        const bool texture = source.kind == ThumbnailSource::Kind::Texture;
        // A texture covers the whole box and is clipped to its corners; any other picture is
        // fitted inside the box inset by 6 pixels on each side.
        const QRectF target = texture ? covering(image.size(), box) : contained(image.size(), box.adjusted(6, 6, -6, -6));
        // At least one device pixel on each axis, so a tiny box never asks for an empty scale.
        const QSize pixels(std::max(1, int(std::lround(target.width() * ratio))),
            std::max(1, int(std::lround(target.height() * ratio))));
        ScaledPicture& scaled = m_scaled[element.id];
        // The scaled copy is rebuilt only when the source image or the target size changes; a
        // source already at the target size is used as it is.
        if (scaled.source != image.cacheKey() || scaled.size != pixels) {
            scaled.source = image.cacheKey();
            scaled.size = pixels;
            scaled.image = image.size() == pixels ? image
                                                  : image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            scaled.image.setDevicePixelRatio(ratio);
        }
        // A texture covers the box and is cut to its corners.
        if (texture) {
            p.save();
            p.setClipPath(rounded);
        }
        drawUnscaled(p, QPointF(std::round(target.left() * ratio) / ratio, std::round(target.top() * ratio) / ratio),
            scaled.image);
        if (texture)
            p.restore();
        return;
    }
    // Nothing to show yet (or ever): stripes, drawn once per size and colour.
    const QColor colour = themed("--border", QColor(0xd0d0d0));
    const QPointF at(std::round(box.left() * ratio) / ratio, std::round(box.top() * ratio) / ratio);
    const QSize pixels(std::max(1, int(std::lround(box.width() * ratio))), std::max(1, int(std::lround(box.height() * ratio))));
    if (m_stripes.size() != pixels || m_stripes.devicePixelRatio() != ratio || m_stripesColour != colour) {
        m_stripes = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_stripes.setDevicePixelRatio(ratio);
        m_stripes.fill(Qt::transparent);
        m_stripesColour = colour;
        const QRectF area(QPointF(0, 0), QSizeF(pixels) / ratio);
        QPainterPath corners;
        corners.addRoundedRect(area, 8, 8);
        QPainter q(&m_stripes);
        q.setRenderHint(QPainter::Antialiasing);
        q.setClipPath(corners);
        q.setPen(QPen(colour, 1));
        for (double x = area.left() - area.height(); x < area.right(); x += 10)
            q.drawLine(QPointF(x, area.bottom()), QPointF(x + area.height(), area.top()));
    }
    drawUnscaled(p, at, m_stripes);
}

// Draws a tile in layers, later ones on top: the card, the picture, a grey veil when unavailable,
// the border or flash ring, then either the selection check or the favourite star, the untagged
// dot, the origin badge, the series count badge, the hover menu and the caption. Only grid tiles
// follow the compact option; accordion tiles (small) always keep their caption.
void ElementGridView::paintTile(QPainter& p, const QRectF& tile, const LibraryElement& element, const QString& caption,
    const ElementGroup* group, bool hovered, bool small)
{
    const bool compact = m_options.compact && !small;
    const QRectF box = pictureBox(tile, small);
    const bool dark = element.tile == QLatin1String(ELEMENT_TILE_SOMBRE);
    // Decides only the caption colour: muted unless the element is available or the grid is in
    // selection mode.
    const bool ok = available(element) || m_options.selectionMode;
    const bool selected = m_options.selectionMode && m_selected.contains(element.id);
    const QColor accent = themed("--accent-primary", QColor(0x6b5bd6));

    QPainterPath rounded;
    rounded.addRoundedRect(box, 8, 8);
    // Every tile has the same card: its few looks are drawn once and copied.
    m_cards.draw(p, box, 8, QPen(Qt::NoPen), dark ? QColor(0x2a2a2e) : themed("--bg-card", palette().base().color()));
    paintPicture(p, box, rounded, element);
    if (!available(element))
        p.fillPath(rounded, QColor(128, 128, 128, 150));

    QPen border(selected ? accent : hovered ? themed("--border-hover", QColor(0x999999)) : themed("--border", QColor(0xdddddd)),
        selected ? 2 : 1);
    // The flash ring fades linearly over FLASH_MS: halfway through, its alpha is 0.5. While it
    // shows, the border is forced to the accent at width 2.
    if (flashing(element)) {
        QColor ring = accent;
        ring.setAlphaF(1.0 - double(m_flashClock.elapsed()) / FLASH_MS);
        p.setPen(QPen(ring, 6));
        p.drawRoundedRect(box.adjusted(-2, -2, 2, 2), 10, 10);
        border = QPen(accent, 2);
    }
    // Drawn again with an invalid colour, so only the outline goes over the picture.
    m_cards.draw(p, box, 8, border, QColor(), 0.5);

    QFont badgeFont = font();
    badgeFont.setPixelSize(11);
    p.setFont(badgeFont);
    // In selection mode the check box takes the top-left corner and the star is never drawn.
    if (m_options.selectionMode && !small) {
        const QRectF check(box.left() + 6, box.top() + 6, 18, 18);
        p.setPen(QPen(selected ? accent : QColor(0x888888), 1.5));
        p.setBrush(selected ? accent : QColor(255, 255, 255, 220));
        p.drawRoundedRect(check, 4, 4);
        if (selected) {
            p.setPen(QPen(Qt::white, 2));
            p.drawPolyline(QPolygonF({check.topLeft() + QPointF(4, 9), check.topLeft() + QPointF(8, 13),
                check.topLeft() + QPointF(14, 5)}));
        }
    } else if (m_options.showFavorite && (element.is_favorite || hovered)) {
        const QRectF star = starRect(box.adjusted(0, 0, 0, compact ? 0 : CAPTION_HEIGHT));
        QFont starFont = font();
        starFont.setPixelSize(17);
        p.setFont(starFont);
        p.setPen(element.is_favorite ? QColor(0xf5b301) : (dark ? QColor(Qt::white) : QColor(0x555555)));
        p.drawText(star, Qt::AlignCenter, element.is_favorite ? QStringLiteral("★") : QStringLiteral("☆"));
        p.setFont(badgeFont);
    }
    if (m_options.markUntagged && element.tags.isEmpty() && element.free_tags.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(themed("--warning", QColor(0xe0a030)));
        // In selection mode the dot moves to 30 pixels from the left so it clears the 18-pixel
        // check box placed at 6.
        p.drawEllipse(QRectF(box.left() + (m_options.selectionMode ? 30 : 8), box.top() + 8, 8, 8));
    }
    if (m_options.showOrigin && element.isUser()) {
        const QString text = I18n::t(QStringLiteral("imageLibrary.originMine"));
        const QRectF badge(box.left() + 6, box.bottom() - 22, p.fontMetrics().horizontalAdvance(text) + 12, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawRoundedRect(badge, 8, 8);
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, text);
    }
    if (group && group->kind == GroupKind::Series) {
        const bool open = m_openAccordion == group->key();
        // The badge reads the variant count followed by an up arrow when the series' accordion is
        // open and a down arrow when closed, e.g. "4 ▾".
        const QString text = QStringLiteral("%1 %2").arg(group->variants.size()).arg(open ? QStringLiteral("▴") : QStringLiteral("▾"));
        const QRectF badge(box.left() + 6, box.bottom() - 22, p.fontMetrics().horizontalAdvance(text) + 14, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRoundedRect(badge, 8, 8);
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, text);
    }
    if (m_options.showMenu && !m_options.selectionMode && hovered && !small) {
        // The box is extended by the caption height because menuRect takes it off again when the
        // grid is not compact, so the button lands at the picture's bottom-right, where hitAt also
        // looks for it on the whole tile.
        const QRectF menu = menuRect(box.adjusted(0, 0, 0, compact ? 0 : CAPTION_HEIGHT));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 230));
        p.drawEllipse(menu);
        QFont menuFont = font();
        menuFont.setPixelSize(15);
        p.setFont(menuFont);
        p.setPen(QColor(0x333333));
        p.drawText(menu, Qt::AlignCenter, QStringLiteral("⋮"));
    }
    if (!compact) {
        QFont captionFont = font();
        captionFont.setPixelSize(12);
        p.setFont(captionFont);
        p.setPen(ok ? palette().text().color() : themed("--text-muted", QColor(0x999999)));
        // The caption sits under the picture box, inset 2 pixels, and is elided on the right to
        // fit the line.
        const QRectF line(tile.left() + 2, box.bottom() + 4, tile.width() - 4, CAPTION_HEIGHT - 6);
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
            p.fontMetrics().elidedText(caption, Qt::ElideRight, int(line.width())));
    }
}

// Paints the grid tiles of the rendered rows, skipping those outside the viewport, then the open
// accordion's panel under its row with a header, a close mark and its variant tiles. Hovered or
// flashing tiles are painted live, the others copied from the tile cache. The time of the slowest
// paint with any groups is kept for takeLongestPaintMs().
void ElementGridView::paintEvent(QPaintEvent*)
{
    QElapsedTimer clock;
    clock.start();
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const RowRange rows = renderedRows();
    // renderedRows() gives an end row that is not drawn, so rows 2 to 5 with 4 columns cover
    // groups 8 to 19.
    const int end = std::min<int>(int(m_groups.size()), rows.last * m_layout.columns);
    const QRectF visible(viewport()->rect());
    for (int g = rows.first * m_layout.columns; g < end; ++g) {
        const QRectF tile = onDevicePixels(tileRect(g));
        if (!tile.intersects(visible))
            continue;
        const ElementGroup& group = m_groups[size_t(g)];
        // Only grid-tile parts count as hovering a tile; a pointer on a variant, on the
        // accordion's close mark or on nothing leaves every grid tile unhovered.
        const bool hovered = m_hover.group == g && m_hover.part != Hit::Part::Variant && m_hover.part != Hit::Part::None
            && m_hover.part != Hit::Part::Close;
        const LibraryElement& e = group.representative();
        if (hovered || flashing(e))
            paintTile(p, tile, e, m_captions.value(g), &group, hovered, false);
        else
            drawCachedTile(p, tile, e, m_captions.value(g), &group, false);
    }
    const int acc = accordionRow();
    if (acc >= 0) {
        // accordionRow() is non-negative only when the open key maps to a group, so this lookup
        // finds it.
        const int g = m_groupOfKey.value(m_openAccordion);
        const ElementGroup& group = m_groups[size_t(g)];
        // Without virtualisation the widget is as tall as its content and never scrolls itself, so
        // no offset is taken.
        const double scroll = m_options.virtualize ? verticalScrollBar()->value() : 0;
        // The panel starts below the accordion's row and spans its height minus the gap kept below
        // it.
        const QRectF area(0, rowTop(acc) + m_layout.rowHeight - scroll, viewport()->width(), accordionHeight() - TILE_GAP);
        if (area.intersects(visible)) {
            p.setPen(Qt::NoPen);
            p.setBrush(themed("--bg-secondary", palette().alternateBase().color()));
            p.drawRoundedRect(area, 10, 10);
            const int count = int(group.variants.size());
            QString title;
            if (group.kind == GroupKind::Series)
                title = I18n::t(QStringLiteral("imageLibrary.seriesCount"), {{QStringLiteral("count"), count}});
            else if (group.kind == GroupKind::Format)
                title = I18n::t(QStringLiteral("imageLibrary.formatsCount"), {{QStringLiteral("count"), count}});
            else
                title = I18n::t(QStringLiteral("imageLibrary.onePiece"));
            QFont headerFont = font();
            headerFont.setPixelSize(13);
            headerFont.setBold(true);
            p.setFont(headerFont);
            p.setPen(palette().text().color());
            // The header text leaves 60 pixels free on the right for the close mark.
            p.drawText(QRectF(area.left() + 12, area.top(), area.width() - 60, ACCORDION_HEADER),
                Qt::AlignLeft | Qt::AlignVCenter, m_captions.value(g) + QStringLiteral(" · ") + title);
            // The close mark fills the square at the header's right end, the same square hitAt
            // reports as Close.
            p.drawText(QRectF(area.right() - ACCORDION_HEADER, area.top(), ACCORDION_HEADER, ACCORDION_HEADER),
                Qt::AlignCenter, QStringLiteral("✕"));
            for (int v = 0; v < count; ++v) {
                const QRectF tile = onDevicePixels(accordionTileRect(v));
                if (!tile.intersects(visible))
                    continue;
                const LibraryElement& variant = group.variants[size_t(v)];
                const bool hovered = m_hover.part == Hit::Part::Variant && m_hover.variant == v;
                // Variant captions come straight from the namer or the name and are not numbered
                // for duplicates, unlike the grid captions.
                const QString caption = m_namer ? m_namer(variant) : variant.name;
                if (hovered || flashing(variant))
                    paintTile(p, tile, variant, caption, nullptr, hovered, true);
                else
                    drawCachedTile(p, tile, variant, caption, nullptr, true);
            }
        }
    }
    if (m_groups.empty())
        return;
    m_longestPaintMs = std::max(m_longestPaintMs, clock.elapsed());
}

} // namespace vellumo
