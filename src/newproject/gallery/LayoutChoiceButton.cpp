/*
 * Defines a push button that paints its layout schematic, a caption or reference line, and for
 * popular layouts a badge. parts() places these from the bottom up: the badge, then the words,
 * then the schematic centred in the room left and capped by the schematic bounds. paintEvent draws
 * the parts and keeps the rasterised schematic until its size or pixel ratio changes. fixSize
 * records the size asked for, so that a language change can widen the button again for new badge
 * words.
 */
#include "newproject/gallery/LayoutChoiceButton.h"

#include "kit/I18n.h"
#include "kit/Theme.h"
#include "newproject/gallery/GalleryRules.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace vellumo {

namespace {

// Inset of every part from the button's edges; SPACING is the gap between stacked parts.
constexpr int MARGIN = 4;
constexpr int SPACING = 2;
// The padding of the badge round its words.
constexpr int BADGE_PAD_X = 4;
constexpr int BADGE_PAD_Y = 1;

QString badgeText()
{
    return I18n::t(QStringLiteral("projectGallery.popular"));
}

} // namespace

// Popularity is read once from the entry. The schematic bounds start at the thumbnail maxima until
// setSchematicBounds changes them.
LayoutChoiceButton::LayoutChoiceButton(const TemplateCatalogEntry& entry, QWidget* parent)
    : QPushButton(parent)
    , m_entry(entry)
    , m_schematic(templateSchematic(entry))
    , m_reference(QString::fromStdString(entry.reference))
    , m_popular(isMostPopular(entry))
    , m_bounds(TEMPLATE_THUMBNAIL_MAX_WIDTH, TEMPLATE_THUMBNAIL_MAX_HEIGHT)
{
    // The badge and the caption are painted: a new language repaints them,
    // and a popular layout's button widens again to hold its badge.
    I18n::bind(this, [this] {
        // m_fixed stays invalid until fixSize is first called, so a language change before then
        // does not fix any size.
        if (m_popular && m_fixed.isValid())
            fixSize(m_fixed);
        update();
    });
}

void LayoutChoiceButton::fixSize(QSize size)
{
    m_fixed = size;
    // Polishing first puts the style sheet's font in place before the badge is measured.
    ensurePolished();
    // Worked example: asked 145 wide with badge words 100 px wide, the badge needs 100 + 2×(4 + 4)
    // + 2 = 118, so the width stays 145. With 140 px words it needs 158, and the button is widened
    // to 158.
    setFixedSize(std::max(size.width(), widthForBadge()), size.height());
    update();
}

int LayoutChoiceButton::widthForBadge() const
{
    if (!m_popular)
        return 0;
    return QFontMetrics(badgeFont()).horizontalAdvance(badgeText()) + 2 * (BADGE_PAD_X + MARGIN) + 2;
}

void LayoutChoiceButton::setCaption(Tr caption)
{
    m_caption = std::move(caption);
    update();
}

QString LayoutChoiceButton::captionText() const
{
    // With no caption set, the reference is shown.
    return m_caption.isNull() ? m_reference : m_caption.text();
}

QFont LayoutChoiceButton::captionFont() const
{
    if (m_caption.isNull())
        return font();
    QFont small = font();
    // A theme size of zero or less keeps the widget's own font size.
    if (const int size = Theme::pixels(QStringLiteral("--font-size-xs")); size > 0)
        small.setPixelSize(size);
    return small;
}

void LayoutChoiceButton::setSchematicBounds(QSize bounds)
{
    if (bounds == m_bounds)
        return;
    m_bounds = bounds;
    // Dropping the raster forces a new one at the next paint, at the new size.
    m_raster = QPixmap();
    update();
}

QFont LayoutChoiceButton::badgeFont() const
{
    QFont small = font();
    if (const int size = Theme::pixels(QStringLiteral("--font-size-xs")); size > 0)
        small.setPixelSize(size);
    small.setWeight(QFont::DemiBold);
    return small;
}

LayoutChoiceButton::Parts LayoutChoiceButton::parts() const
{
    // QRect bottoms are inclusive, hence the +1 and -1 in the stacking below. Example: an inner
    // bottom of 168 and a 16 px badge give a badge top of 153 and put the next part's bottom at
    // 153 − 2 − 1 = 150.
    const QRect inner = rect().adjusted(MARGIN, MARGIN, -MARGIN, -MARGIN);
    int bottom = inner.bottom();
    Parts parts;
    if (m_popular) {
        // Wraps only where the button could not be widened for it.
        const QFontMetrics metrics(badgeFont());
        // A height of 1000 leaves the measure unbounded vertically, so only the width limits the
        // wrapping.
        const QRect text = metrics.boundingRect(QRect(0, 0, inner.width() - 2 * BADGE_PAD_X, 1000),
            Qt::AlignCenter | Qt::TextWordWrap, badgeText());
        const int height = text.height() + 2 * BADGE_PAD_Y;
        parts.badge = QRect(inner.left(), bottom - height + 1, inner.width(), height);
        bottom = parts.badge.top() - SPACING - 1;
    }
    // The reference takes one line of the widget font. A caption is measured wrapped, in its own
    // font.
    int line = fontMetrics().height();
    if (!m_caption.isNull()) {
        const QFontMetrics metrics(captionFont());
        line = metrics.boundingRect(QRect(0, 0, inner.width(), 1000), Qt::AlignHCenter | Qt::TextWordWrap, captionText())
                   .height();
    }
    parts.reference = QRect(inner.left(), bottom - line + 1, inner.width(), line);
    bottom = parts.reference.top() - SPACING - 1;
    // The room never goes negative; when badge and words fill the button, the schematic gets zero
    // height.
    const QRect room(inner.left(), inner.top(), inner.width(), std::max(0, bottom - inner.top() + 1));
    const QSize fitted = templateThumbnailSize(m_entry, std::min(m_bounds.width(), room.width()),
        std::min(m_bounds.height(), room.height()));
    parts.schematic = QRect(QPoint(0, 0), fitted);
    parts.schematic.moveCenter(room.center());
    return parts;
}

void LayoutChoiceButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    // The text and icon are cleared so that the style draws only the frame and the background;
    // everything else is painted below.
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    const Parts shown = parts();
    if (!shown.schematic.isEmpty()) {
        // Kept from one paint to the next: a gallery repaints dozens of
        // these while it scrolls.
        const qreal ratio = devicePixelRatioF();
        // A new raster is made when there is none yet, when the screen's pixel ratio changed or
        // when the schematic's size changed.
        if (m_raster.isNull() || m_raster.devicePixelRatio() != ratio
            || m_raster.deviceIndependentSize().toSize() != shown.schematic.size())
            m_raster = templateSchematicRaster(m_schematic, shown.schematic.size(), ratio);
        painter.drawPixmap(shown.schematic.topLeft(), m_raster);
    }
    painter.setPen(palette().color(QPalette::ButtonText));
    if (m_caption.isNull()) {
        // The reference stays on one line and is cut with an ellipsis when too wide.
        painter.drawText(shown.reference, Qt::AlignCenter | Qt::TextSingleLine,
            fontMetrics().elidedText(m_reference, Qt::ElideRight, shown.reference.width()));
    } else {
        painter.setFont(captionFont());
        painter.drawText(shown.reference, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, captionText());
        // The widget font is restored, so the badge branch starts from it before setting its own.
        painter.setFont(font());
    }
    if (m_popular) {
        painter.setRenderHint(QPainter::Antialiasing);
        // A corner radius of 4 is used when the theme gives none.
        const int radius = Theme::pixels(QStringLiteral("--radius-sm"), 4);
        QPainterPath box;
        box.addRoundedRect(QRectF(shown.badge), radius, radius);
        painter.fillPath(box, Theme::color(QStringLiteral("--accent-muted")));
        painter.setPen(Theme::color(QStringLiteral("--accent-primary")));
        painter.setFont(badgeFont());
        painter.drawText(shown.badge.adjusted(BADGE_PAD_X, BADGE_PAD_Y, -BADGE_PAD_X, -BADGE_PAD_Y),
            Qt::AlignCenter | Qt::TextWordWrap, badgeText());
    }
}

void LayoutChoiceButton::changeEvent(QEvent* event)
{
    // The badge's words and the fonts change the room the schematic has.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::FontChange)
        update();
    QPushButton::changeEvent(event);
}

} // namespace vellumo

#include "moc_LayoutChoiceButton.cpp"
