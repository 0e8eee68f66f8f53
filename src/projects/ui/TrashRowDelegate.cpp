/*
 * Paints each trash row as a rounded card with its thumbnail, name, date and two buttons, and
 * turns left clicks on those parts into the onClick callback with the row number. geometry lays
 * out every part from the row rectangle and the button font, and paint, partAt and outside hit
 * tests all use it, so drawing and clicking agree. Costly work is cached: corner pictures and
 * rounded thumbnails in QPixmapCache, laid-out texts in a QCache, fonts per base font, and theme
 * colours until the theme changes.
 */
#include "projects/ui/TrashRowDelegate.h"

#include "kit/I18n.h"
#include "kit/Theme.h"
#include "projects/ui/TrashListModel.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

namespace vellumo {

namespace {

QString restoreText()
{
    return I18n::t("trash.restore");
}

QString deleteText()
{
    return I18n::t("trash.deletePermanently");
}

// A rounded box with a one-pixel border. Its four corners come from a small
// antialiased picture kept by radius and colours, and the rest is filled
// as plain rectangles: filling the whole rounded shape antialiased costs
// far more, and rows are drawn at every step of a scroll.
void drawFramed(QPainter* p, const QRect& rect, int radius, const QColor& border, const QColor& fill)
{
    // The radius is capped at half the smaller side so the corners never overlap; a radius of zero
    // or less falls back to two square fills.
    const int r = std::min({radius, rect.width() / 2, rect.height() / 2});
    if (r <= 0) {
        p->fillRect(rect, border);
        p->fillRect(rect.adjusted(1, 1, -1, -1), fill);
        return;
    }
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    // The key holds everything that changes the corner picture, the device pixel ratio included,
    // so a move to another screen makes a new one.
    const QString key = QStringLiteral("trash-corners-%1-%2-%3-%4")
                            .arg(r)
                            .arg(border.rgba(), 0, 16)
                            .arg(fill.rgba(), 0, 16)
                            .arg(dpr);
    QPixmap corners;
    if (!QPixmapCache::find(key, &corners)) {
        // With r = 10 the picture is 21 pixels wide: a border-coloured rounded square with the
        // fill inset one pixel at radius 9, whose quarters 0–9 and 11–20 become the card's
        // corners.
        const int side = 2 * r + 1;
        corners = QPixmap(QSize(side, side) * dpr);
        corners.setDevicePixelRatio(dpr);
        corners.fill(Qt::transparent);
        QPainter cp(&corners);
        cp.setRenderHint(QPainter::Antialiasing);
        cp.setPen(Qt::NoPen);
        cp.setBrush(border);
        cp.drawRoundedRect(QRectF(0, 0, side, side), r, r);
        cp.setBrush(fill);
        cp.drawRoundedRect(QRectF(1, 1, side - 2, side - 2), r - 1, r - 1);
        cp.end();
        QPixmapCache::insert(key, corners);
    }
    const int right = rect.right() + 1 - r;
    const int bottom = rect.bottom() + 1 - r;
    const int tile = r + 1; // the corner picture's far half starts after its middle pixel
    p->drawPixmap(QRect(rect.left(), rect.top(), r, r), corners, QRectF(0, 0, r * dpr, r * dpr));
    p->drawPixmap(QRect(right, rect.top(), r, r), corners, QRectF(tile * dpr, 0, r * dpr, r * dpr));
    p->drawPixmap(QRect(rect.left(), bottom, r, r), corners, QRectF(0, tile * dpr, r * dpr, r * dpr));
    p->drawPixmap(QRect(right, bottom, r, r), corners, QRectF(tile * dpr, tile * dpr, r * dpr, r * dpr));
    // The rest as three bands that do not overlap, the border's colour
    // under the fill as in the corners.
    const int innerWidth = rect.width() - 2 * r;
    // For a 200×60 card with r = 10 the straight parts are 180 wide and 40 high; each fill band is
    // inset one pixel on its outer edge only, leaving the border showing there.
    const int innerHeight = rect.height() - 2 * r;
    p->fillRect(QRect(rect.left() + r, rect.top(), innerWidth, rect.height()), border);
    p->fillRect(QRect(rect.left(), rect.top() + r, r, innerHeight), border);
    p->fillRect(QRect(right, rect.top() + r, r, innerHeight), border);
    p->fillRect(QRect(rect.left() + r, rect.top() + 1, innerWidth, rect.height() - 2), fill);
    p->fillRect(QRect(rect.left() + 1, rect.top() + r, r - 1, innerHeight), fill);
    p->fillRect(QRect(right, rect.top() + r, r - 1, innerHeight), fill);
}

// `over` laid on `under`, as one opaque colour.
QColor blend(const QColor& under, const QColor& over)
{
    // Each channel mixes linearly by the top colour's alpha: a channel of 1.0 under 0.0 at alpha
    // 0.15 gives 0.85. The result is opaque, so it paints the same over any background.
    const float a = over.alphaF();
    return QColor::fromRgbF(under.redF() * (1 - a) + over.redF() * a, under.greenF() * (1 - a) + over.greenF() * a,
        under.blueF() * (1 - a) + over.blueF() * a);
}

} // namespace

TrashRowDelegate::TrashRowDelegate(std::function<void(int, Part)> onClick, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_onClick(std::move(onClick))
{
    // Each text goes in at the default cost of one, so this keeps up to 4000 laid-out texts.
    m_texts.setMaxCost(4000);
    // Dropping the colours makes the next paint read the new theme; fonts and texts do not depend
    // on it.
    Theme::onChanged(this, [this] { m_colors.reset(); });
}

QFont TrashRowDelegate::buttonFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    return font;
}

TrashRowDelegate::Geometry TrashRowDelegate::geometry(const QRect& row, const QFont& font)
{
    Geometry g;
    // The bottom 8 pixels of each row stay empty as the gap between cards; with ROW_HEIGHT 84 the
    // card is 76 high.
    g.card = row.adjusted(0, 0, 0, -8);
    const QSize thumb = TrashListModel::THUMBNAIL_SIZE;
    g.thumbnail = QRect(g.card.left() + PADDING, g.card.top() + (g.card.height() - thumb.height()) / 2, thumb.width(),
        thumb.height());
    // Measuring the two labels is most of the work here, and every row
    // asks with the same font and texts.
    struct Widths
    {
        QFont font;
        QString restore;
        QString remove;
        int restoreWidth = 0;
        int removeWidth = 0;
    };
    // Static, so one copy is shared by every call and every delegate; it is measured again only
    // when the labels or the font change, or before the first measure while removeWidth is still
    // 0. Each button is its label's width plus 28.
    static Widths measured;
    const QString restore = restoreText();
    const QString remove = deleteText();
    if (measured.restore != restore || measured.remove != remove || measured.font != font || measured.removeWidth == 0) {
        const QFontMetrics fm(buttonFont(font));
        measured = {font, restore, remove, fm.horizontalAdvance(restore) + 28, fm.horizontalAdvance(remove) + 28};
    }
    const int removeWidth = measured.removeWidth;
    const int restoreWidth = measured.restoreWidth;
    const int buttonTop = g.card.top() + (g.card.height() - BUTTON_HEIGHT) / 2;
    // The delete button is right-aligned inside the padding: for a card right edge of 599 and a
    // width of 120 it spans 470 to 589. Restore sits 8 pixels to its left.
    g.remove = QRect(g.card.right() - PADDING - removeWidth + 1, buttonTop, removeWidth, BUTTON_HEIGHT);
    g.restore = QRect(g.remove.left() - 8 - restoreWidth, buttonTop, restoreWidth, BUTTON_HEIGHT);
    const int textLeft = g.thumbnail.right() + 1 + 14;
    // The text column runs from 14 pixels past the thumbnail to 14 before restore, and is 0 wide
    // rather than negative on a narrow row.
    const int textWidth = std::max(0, g.restore.left() - 14 - textLeft);
    // The name ends on the card's middle line and the date starts 3 pixels below it.
    g.name = QRect(textLeft, g.card.top() + g.card.height() / 2 - 21, textWidth, 22);
    g.date = QRect(textLeft, g.card.top() + g.card.height() / 2 + 3, textWidth, 18);
    return g;
}

QSize TrashRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Every row has the same height, which the view's uniform item sizes rely on; the width falls
    // back to 600 while the option has none.
    return {option.rect.width() > 0 ? option.rect.width() : 600, ROW_HEIGHT};
}

const TrashRowDelegate::Fonts& TrashRowDelegate::fonts(const QFont& base) const
{
    // Texts are keyed by pixel size and weight but not family, so the text cache is cleared
    // whenever the base font changes.
    if (!m_fonts || m_fonts->base != base) {
        Fonts f;
        f.base = base;
        f.name = base;
        f.name.setPixelSize(14);
        f.name.setWeight(QFont::DemiBold);
        f.date = base;
        f.date.setPixelSize(12);
        f.button = buttonFont(base);
        m_fonts = f;
        m_texts.clear();
    }
    return *m_fonts;
}

const TrashRowDelegate::Colors& TrashRowDelegate::colors() const
{
    if (!m_colors) {
        Colors c;
        c.border = Theme::color(QStringLiteral("--border"));
        c.borderHover = Theme::color(QStringLiteral("--border-hover"));
        c.card = Theme::color(QStringLiteral("--bg-card"));
        c.hover = Theme::color(QStringLiteral("--bg-hover"));
        c.empty = Theme::color(QStringLiteral("--bg-tertiary"));
        c.text = Theme::color(QStringLiteral("--text-primary"));
        c.muted = Theme::color(QStringLiteral("--text-muted"));
        c.danger = Theme::color(QStringLiteral("--error"));
        QColor dangerHover = c.danger;
        dangerHover.setAlphaF(0.15f);
        // The delete button's hover fill is 15 % of the danger colour over the card colour, worked
        // out once as an opaque colour.
        c.dangerHover = blend(c.card, dangerHover);
        m_colors = c;
    }
    return *m_colors;
}

const QStaticText& TrashRowDelegate::text(const QString& text, const QFont& font, int width) const
{
    // Laying out a line of text costs more than drawing it: each text is
    // laid out (and shortened to its width) once, then drawn as it is.
    const QString key = QString::number(width) + QLatin1Char('|') + QString::number(font.pixelSize())
        + QLatin1Char('|') + QString::number(font.weight()) + QLatin1Char('|') + text;
    // The returned reference is owned by m_texts, which may drop it on a later insertion, so
    // callers use it before asking for another text.
    if (const QStaticText* known = m_texts.object(key))
        return *known;
    auto* laid = new QStaticText(QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
    laid->setTextFormat(Qt::PlainText);
    laid->prepare(QTransform(), font);
    m_texts.insert(key, laid);
    return *m_texts.object(key);
}

void TrashRowDelegate::drawLine(QPainter* p, const QRect& rect, const QString& line, const QFont& font,
    Qt::Alignment align) const
{
    const QStaticText& laid = text(line, font, rect.width());
    const QFontMetricsF fm(font);
    // Centres the text's ascent plus descent in the rectangle; horizontal centring is rounded up
    // to a whole pixel.
    const qreal y = rect.top() + (rect.height() - (fm.ascent() + fm.descent())) / 2;
    const qreal x = align & Qt::AlignHCenter ? rect.left() + std::ceil((rect.width() - laid.size().width()) / 2) : rect.left();
    p->setFont(font);
    p->drawStaticText(QPointF(x, y), laid);
}

void TrashRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Geometry g = geometry(option.rect, option.font);
    const Fonts& f = fonts(option.font);
    const Colors& c = colors();
    const bool hovered = option.state & QStyle::State_MouseOver;
    p->save();

    drawFramed(p, g.card, 10, hovered ? c.borderHover : c.border, c.card);

    const QImage thumb = index.data(TrashListModel::ThumbnailRole).value<QImage>();
    if (!thumb.isNull())
        p->drawPixmap(g.thumbnail.topLeft(), roundedThumbnail(thumb, g.thumbnail.size(), p));
    else
        drawFramed(p, g.thumbnail, 6, c.border, c.empty);

    p->setPen(c.text);
    drawLine(p, g.name, index.data(Qt::DisplayRole).toString(), f.name, Qt::AlignLeft);
    p->setPen(c.muted);
    drawLine(p, g.date, index.data(TrashListModel::DateLineRole).toString(), f.date, Qt::AlignLeft);

    // The mouse stays at (-1, -1) unless the row is hovered, so no button in another row shows its
    // hover colour.
    QPoint mouse(-1, -1);
    if (hovered && option.widget)
        mouse = option.widget->mapFromGlobal(QCursor::pos());
    drawFramed(p, g.restore, 6, c.borderHover, g.restore.contains(mouse) ? c.hover : c.card);
    p->setPen(c.text);
    drawLine(p, g.restore, restoreText(), f.button, Qt::AlignHCenter);
    drawFramed(p, g.remove, 6, c.danger, g.remove.contains(mouse) ? c.dangerHover : c.card);
    p->setPen(c.danger);
    drawLine(p, g.remove, deleteText(), f.button, Qt::AlignHCenter);
    p->restore();
}

QPixmap TrashRowDelegate::roundedThumbnail(const QImage& image, QSize size, QPainter* p)
{
    // Clipping to a rounded path at each drawing costs more than the
    // picture itself: the rounded picture is made once and kept.
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    // Keyed by the image's cache key, the size and the pixel ratio, so a changed image or screen
    // makes a new picture.
    const QString key = QStringLiteral("trash-thumb-%1-%2x%3-%4")
                            .arg(image.cacheKey())
                            .arg(size.width())
                            .arg(size.height())
                            .arg(dpr);
    QPixmap rounded;
    if (QPixmapCache::find(key, &rounded))
        return rounded;
    rounded = QPixmap(size * dpr);
    rounded.setDevicePixelRatio(dpr);
    rounded.fill(Qt::transparent);
    QPainter rp(&rounded);
    rp.setRenderHint(QPainter::Antialiasing);
    rp.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 6, 6);
    rp.setClipPath(clip);
    rp.drawImage(QRect(QPoint(0, 0), size), image);
    rp.end();
    QPixmapCache::insert(key, rounded);
    return rounded;
}

TrashRowDelegate::Part TrashRowDelegate::partAt(const QModelIndex& index, const QRect& row, const QFont& font, QPoint pos)
{
    const Geometry g = geometry(row, font);
    if (g.restore.contains(pos))
        return Part::Restore;
    if (g.remove.contains(pos))
        return Part::Delete;
    if (g.thumbnail.contains(pos) && index.data(TrashListModel::HasThumbnailRole).toBool())
        return Part::Thumbnail;
    return Part::None;
}

bool TrashRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
    const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const Part part = partAt(index, option.rect, option.font, mouse->position().toPoint());
    if (event->type() == QEvent::MouseButtonPress) {
        m_pressed = index;
        m_pressedPart = part;
        // A press on a part is consumed; a press anywhere else is left to the view.
        return part != Part::None;
    }
    // A click is a press and a release on the same part.
    const bool click = part != Part::None && m_pressed == index && m_pressedPart == part;
    // The pressed state is cleared on every left release, click or not, so a later release cannot
    // match an old press.
    m_pressed = QPersistentModelIndex();
    m_pressedPart = Part::None;
    if (click && m_onClick)
        m_onClick(index.row(), part);
    return click;
}

} // namespace vellumo

#include "moc_TrashRowDelegate.cpp"
