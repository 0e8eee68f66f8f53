#include "projects/ui/TrashRowDelegate.h"

#include "frame/base/I18n.h"
#include "frame/base/Theme.h"
#include "projects/ui/TrashListModel.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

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

// A rounded box with a one-pixel border, drawn as two opaque fills, one
// over the other: stroking an antialiased outline costs far more, and rows
// are drawn at every step of a scroll.
void drawFramed(QPainter* p, const QRect& rect, qreal radius, const QColor& border, const QColor& fill)
{
    p->setPen(Qt::NoPen);
    p->setBrush(border);
    p->drawRoundedRect(QRectF(rect), radius, radius);
    p->setBrush(fill);
    p->drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), radius - 1, radius - 1);
}

void drawButton(QPainter* p, const QRect& rect, const QString& text, const QColor& border, const QColor& fg,
    const QColor& fill, const QFont& font)
{
    drawFramed(p, rect, 6, border, fill);
    p->setFont(font);
    p->setPen(fg);
    p->drawText(rect, Qt::AlignCenter, text);
}

// `over` laid on `under`, as one opaque colour.
QColor blend(const QColor& under, const QColor& over)
{
    const float a = over.alphaF();
    return QColor::fromRgbF(under.redF() * (1 - a) + over.redF() * a, under.greenF() * (1 - a) + over.greenF() * a,
        under.blueF() * (1 - a) + over.blueF() * a);
}

} // namespace

TrashRowDelegate::TrashRowDelegate(std::function<void(int, Part)> onClick, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_onClick(std::move(onClick))
{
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
    g.card = row.adjusted(0, 0, 0, -8);
    const QSize thumb = TrashListModel::THUMBNAIL_SIZE;
    g.thumbnail = QRect(g.card.left() + PADDING, g.card.top() + (g.card.height() - thumb.height()) / 2, thumb.width(),
        thumb.height());
    const QFontMetrics fm(buttonFont(font));
    const int removeWidth = fm.horizontalAdvance(deleteText()) + 28;
    const int restoreWidth = fm.horizontalAdvance(restoreText()) + 28;
    const int buttonTop = g.card.top() + (g.card.height() - BUTTON_HEIGHT) / 2;
    g.remove = QRect(g.card.right() - PADDING - removeWidth + 1, buttonTop, removeWidth, BUTTON_HEIGHT);
    g.restore = QRect(g.remove.left() - 8 - restoreWidth, buttonTop, restoreWidth, BUTTON_HEIGHT);
    const int textLeft = g.thumbnail.right() + 1 + 14;
    const int textWidth = std::max(0, g.restore.left() - 14 - textLeft);
    g.name = QRect(textLeft, g.card.top() + g.card.height() / 2 - 21, textWidth, 22);
    g.date = QRect(textLeft, g.card.top() + g.card.height() / 2 + 3, textWidth, 18);
    return g;
}

QSize TrashRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width() > 0 ? option.rect.width() : 600, ROW_HEIGHT};
}

void TrashRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Geometry g = geometry(option.rect, option.font);
    const bool hovered = option.state & QStyle::State_MouseOver;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    drawFramed(p, g.card, 10, Theme::color(hovered ? QStringLiteral("--border-hover") : QStringLiteral("--border")),
        Theme::color(QStringLiteral("--bg-card")));

    const QImage thumb = index.data(TrashListModel::ThumbnailRole).value<QImage>();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(g.thumbnail), 6, 6);
    if (!thumb.isNull()) {
        p->save();
        p->setClipPath(clip);
        p->drawImage(g.thumbnail, thumb);
        p->restore();
    } else {
        drawFramed(p, g.thumbnail, 6, Theme::color(QStringLiteral("--border")), Theme::color(QStringLiteral("--bg-tertiary")));
    }

    QFont nameFont = option.font;
    nameFont.setPixelSize(14);
    nameFont.setWeight(QFont::DemiBold);
    p->setFont(nameFont);
    p->setPen(Theme::color(QStringLiteral("--text-primary")));
    const QString name = index.data(Qt::DisplayRole).toString();
    p->drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, g.name.width()));

    QFont dateFont = option.font;
    dateFont.setPixelSize(12);
    p->setFont(dateFont);
    p->setPen(Theme::color(QStringLiteral("--text-muted")));
    p->drawText(g.date, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(dateFont).elidedText(index.data(TrashListModel::DateLineRole).toString(), Qt::ElideRight, g.date.width()));

    const QFont bf = buttonFont(option.font);
    QPoint mouse(-1, -1);
    if (hovered && option.widget)
        mouse = option.widget->mapFromGlobal(QCursor::pos());
    const QColor card = Theme::color(QStringLiteral("--bg-card"));
    const QColor hover = Theme::color(QStringLiteral("--bg-hover"));
    drawButton(p, g.restore, restoreText(), Theme::color(QStringLiteral("--border-hover")),
        Theme::color(QStringLiteral("--text-primary")), g.restore.contains(mouse) ? hover : card, bf);
    const QColor danger = Theme::color(QStringLiteral("--error"));
    QColor dangerHover = danger;
    dangerHover.setAlphaF(0.15f);
    drawButton(p, g.remove, deleteText(), danger, danger, g.remove.contains(mouse) ? blend(card, dangerHover) : card, bf);
    p->restore();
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
        return part != Part::None;
    }
    // A click is a press and a release on the same part.
    const bool click = part != Part::None && m_pressed == index && m_pressedPart == part;
    m_pressed = QPersistentModelIndex();
    m_pressedPart = Part::None;
    if (click && m_onClick)
        m_onClick(index.row(), part);
    return click;
}

} // namespace vellumo
