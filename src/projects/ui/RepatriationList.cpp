/*
 * Implements the repatriation list in three parts: a model that turns external project reports
 * into rows with badge, reason and removability roles, a delegate that lays out and paints each
 * row as a card from those roles, and a QListView that measures row heights, handles presses on
 * the per-row remove button and places a focus ring. The model numbers unreachable reports by
 * their folder, so rows of one folder share one reason text and one height. The view caches those
 * heights in measure(), which has to run again when the width, the reports or the language change;
 * the delegate's sizeHint reads them back. Fonts, widths, laid-out texts and colours are cached,
 * and cleared on language or theme changes.
 */
#include "projects/ui/RepatriationList.h"

#include "kit/FocusRing.h"
#include "kit/I18n.h"
#include "kit/Theme.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace vellumo {

namespace {

// Pixel spacings of a row: geometry(), rowHeight() and plainRowHeight() all use them, so painted
// rows fit the heights handed to the view.
constexpr int ROW_PADDING_X = 12;
constexpr int ROW_PADDING_Y = 8;
constexpr int LINE_GAP = 2;
constexpr int PART_GAP = 10;
constexpr int BADGE_PADDING_X = 6;
constexpr int BADGE_PADDING_Y = 2;
constexpr int BUTTON_PADDING_X = 8;
constexpr int BUTTON_PADDING_Y = 4;

using ReportKind = ExternalProjectReport::Kind;

// The row's fonts, made from the list's.
struct RowFonts
{
    QFont name;
    QFont small; // the path, the reason and the button
    QFont badge;
    // Zero means the fonts were never made; rowFonts() builds them on its first call because of
    // it.
    int nameHeight = 0;
    int smallHeight = 0;
    int badgeHeight = 0;
};

// One static set shared by every caller, rebuilt whenever `base` differs from the last font: a
// reference kept across a call with another font sees the new fonts.
const RowFonts& rowFonts(const QFont& base)
{
    static QFont made;
    static RowFonts fonts;
    if (fonts.nameHeight == 0 || made != base) {
        made = base;
        fonts.name = base;
        fonts.name.setPixelSize(14);
        fonts.name.setWeight(QFont::DemiBold);
        fonts.small = base;
        fonts.small.setPixelSize(12);
        fonts.badge = base;
        fonts.badge.setPixelSize(10);
        fonts.badge.setWeight(QFont::DemiBold);
        fonts.nameHeight = QFontMetrics(fonts.name).height();
        fonts.smallHeight = QFontMetrics(fonts.small).height();
        fonts.badgeHeight = QFontMetrics(fonts.badge).height();
    }
    return fonts;
}

int buttonHeight(const RowFonts& f)
{
    return f.smallHeight + 2 * BUTTON_PADDING_Y + 2;
}

// The width of a short text in `font`: the few texts of a list (badges,
// the button) are measured once each.
int labelWidth(const QString& text, const QFont& font)
{
    // Never cleared; size, weight, family and text are all in the key, so another font or text
    // adds an entry instead of reusing a wrong width.
    static QHash<QString, int> widths;
    const QString key = QString::number(font.pixelSize()) + QLatin1Char('|') + QString::number(font.weight())
        + QLatin1Char('|') + font.family() + QLatin1Char('|') + text;
    auto it = widths.constFind(key);
    if (it != widths.cend())
        return *it;
    const int width = QFontMetrics(font).horizontalAdvance(text);
    widths.insert(key, width);
    return width;
}

// The height of a wrapped reason `width` wide. Rows of one folder share
// their reason: it is measured once.
int reasonHeight(const QString& reason, int width, const QFont& font)
{
    // Width is part of the key because wrapping depends on it; at most 256 heights are kept.
    static QCache<QString, int> heights(256);
    const QString key = QString::number(width) + QLatin1Char('|') + QString::number(font.pixelSize())
        + QLatin1Char('|') + font.family() + QLatin1Char('|') + reason;
    if (const int* known = heights.object(key))
        return *known;
    // The box is 2^20 pixels tall so the wrapped text is never cut short; a width of at least 1
    // keeps a zero-wide card from giving an empty box.
    const int height = QFontMetrics(font).boundingRect(QRect(0, 0, std::max(1, width), 1 << 20), Qt::TextWordWrap, reason).height();
    // The cache owns the new int from here on.
    heights.insert(key, new int(height));
    return height;
}

// A row's horizontal layout; the rects carry only a left edge and a width, with height 1, and
// geometry() gives them their vertical place.
struct Across
{
    int textLeft = 0;
    int textWidth = 0;
    QRect badge;  // horizontal extent only
    QRect remove; // horizontal extent only
};

// Works from the right edge leftwards: the button first, then the badge, then the text takes what
// is left. Example: card 0 to 399 gives right 388; an 80-wide button spans 308 to 387, leaving
// right 298; a 60-wide badge spans 238 to 297, leaving right 228; the text starts at 12 and is 216
// wide.
Across across(const QModelIndex& index, const QRect& card, const RowFonts& f)
{
    Across a;
    const int left = card.left() + ROW_PADDING_X;
    int right = card.right() + 1 - ROW_PADDING_X;
    if (index.data(RepatriationListModel::RemovableRole).toBool()) {
        const int width = labelWidth(I18n::t(QStringLiteral("repatriation.removeEntry")), f.small) + 2 * BUTTON_PADDING_X + 2;
        a.remove = QRect(right - width, 0, width, 1);
        right = a.remove.left() - PART_GAP;
    }
    const QString badge = index.data(RepatriationListModel::BadgeRole).toString();
    if (!badge.isEmpty()) {
        const int width = labelWidth(badge, f.badge) + 2 * BADGE_PADDING_X;
        a.badge = QRect(right - width, 0, width, 1);
        right = a.badge.left() - PART_GAP;
    }
    a.textLeft = left;
    // On a very narrow card the badge and the button can pass the left edge; the text width then
    // stays 0 instead of going negative.
    a.textWidth = std::max(0, right - left);
    return a;
}

// The row's first band: the name and the path beside the badge and the
// button.
int bandHeight(const RowFonts& f)
{
    // Example: name 18 and small 16 give two lines of 36, taller than a 26-pixel button, so the
    // band is 36.
    return std::max(f.nameHeight + LINE_GAP + f.smallHeight, buttonHeight(f));
}

// A reason runs under the band, across the whole card: beside the badge and
// the button it would be a narrow column of many lines.
int reasonWidth(int cardWidth)
{
    // geometry() passes the card's width and rowHeight() the list's width; the card only loses
    // height, so both give the same reason width.
    return std::max(1, cardWidth - 2 * ROW_PADDING_X);
}

int plainRowHeight(const RowFonts& f)
{
    // Example: a band of 36 gives 36 + 16 + 8 = 60.
    return bandHeight(f) + 2 * ROW_PADDING_Y + RepatriationRowDelegate::GAP;
}

} // namespace

// ---- the model --------------------------------------------------------------

RepatriationListModel::RepatriationListModel(QObject* parent)
    : QAbstractListModel(parent)
{
    // The translated badges and reasons are dropped and every row is reported changed, so views
    // fetch the texts again in the new language.
    I18n::onLanguageChanged(this, [this] {
        m_badges.clear();
        m_reasons.clear();
        // With no rows, index(-1) would be invalid.
        if (!m_reports.empty())
            emit dataChanged(index(0), index(int(m_reports.size()) - 1));
    });
}

// Movable rows get no badge; every other kind is translated once and cached until the language
// changes.
QString RepatriationListModel::badge(ReportKind kind) const
{
    if (kind == ReportKind::Movable)
        return {};
    auto it = m_badges.constFind(int(kind));
    if (it != m_badges.cend())
        return *it;
    // Any kind other than Duplicate or Unreachable falls to the "missing" text.
    const QString text = I18n::t(kind == ReportKind::Duplicate ? QStringLiteral("repatriation.duplicate")
            : kind == ReportKind::Unreachable                ? QStringLiteral("repatriation.unreachable")
                                                       : QStringLiteral("repatriation.missing"));
    m_badges.insert(int(kind), text);
    return text;
}

// Only rows with a folder group get a reason; the text is made once per folder when first asked.
QString RepatriationListModel::reason(int row) const
{
    // Why it cannot be reached, and where it is: the user can put it back
    // within reach; nothing here moves or forgets it.
    const int folder = reasonGroup(row);
    if (folder < 0)
        return {};
    // The sizes differ after a language change or new reports have cleared the texts, so the
    // vector is refilled with empty strings.
    if (m_reasons.size() != m_folderNames.size())
        m_reasons.assign(m_folderNames.size(), QString());
    QString& text = m_reasons[size_t(folder)];
    // An empty string means this folder's text is not made yet.
    if (text.isEmpty())
        text = I18n::t(QStringLiteral("repatriation.unreachableReason"),
            {{QStringLiteral("folder"), m_folderNames[size_t(folder)]}});
    return text;
}

// Resets the model and numbers each Unreachable report's folder in the order folders first appear.
// Example: unreachable in /a, movable, unreachable in /b, unreachable in /a gives groups 0, -1, 1,
// 0 and folder names /a, /b.
void RepatriationListModel::setReports(const std::vector<ExternalProjectReport>& reports)
{
    beginResetModel();
    m_reports = reports;
    m_folderOf.assign(m_reports.size(), -1);
    m_folderNames.clear();
    m_reasons.clear();
    QHash<QString, int> folders;
    for (size_t i = 0; i < m_reports.size(); ++i) {
        const ExternalProjectReport& report = m_reports[i];
        if (report.kind != ReportKind::Unreachable)
            continue;
        const QString folder = QDir::toNativeSeparators(QFileInfo(report.filePath).path());
        auto it = folders.constFind(folder);
        if (it == folders.cend())
            it = folders.insert(folder, int(m_folderNames.size()));
        // The insert hands out the next number only for a new folder, so each folder's name is
        // pushed exactly once.
        if (*it == int(m_folderNames.size()))
            m_folderNames.push_back(folder);
        m_folderOf[i] = *it;
    }
    // hasReasons() reads this count.
    m_folders = int(m_folderNames.size());
    endResetModel();
}

int RepatriationListModel::reasonGroup(int row) const
{
    // Rows out of range are treated as rows without a reason.
    return row >= 0 && row < int(m_folderOf.size()) ? m_folderOf[size_t(row)] : -1;
}

int RepatriationListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_reports.size());
}

QVariant RepatriationListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_reports.size()))
        return {};
    const ExternalProjectReport& report = m_reports[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return report.name;
    case PathRole:
    case Qt::ToolTipRole:
        return report.filePath;
    case KindRole:
        return toString(report.kind);
    case BadgeRole:
        return badge(report.kind);
    case ReasonRole:
        return reason(index.row());
    // Every entry that cannot be moved can be taken off the list, a file out
    // of reach too: it may well be there, but the user may know better (a
    // drive given back), and otherwise the dialog would come back at every
    // start with no way out but "Plus tard". Removing touches no file.
    case RemovableRole:
        return report.kind != ReportKind::Movable;
    case WarningRole:
        // Follows the same rule as RemovableRole: every row that cannot be moved is outlined.
        return report.kind != ReportKind::Movable;
    // Name, native path and badge when there is one, joined by commas.
    case Qt::AccessibleTextRole: {
        QStringList parts {report.name, QDir::toNativeSeparators(report.filePath)};
        if (const QString b = badge(report.kind); !b.isEmpty())
            parts << b;
        return parts.join(QStringLiteral(", "));
    }
    // Movable rows have none; others give the reason (only a row out of reach has one) and then
    // the button's label, one per line.
    case Qt::AccessibleDescriptionRole: {
        if (report.kind == ReportKind::Movable)
            return QString();
        // Why a file out of reach stays, then what its button does.
        QStringList parts;
        if (const QString why = reason(index.row()); !why.isEmpty())
            parts << why;
        parts << I18n::t(QStringLiteral("repatriation.removeEntry"));
        return parts.join(QLatin1Char('\n'));
    }
    default:
        return {};
    }
}

// ---- the rows ---------------------------------------------------------------

RepatriationRowDelegate::RepatriationRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
    // Each laid-out text is inserted with cost 1, so up to 4000 are kept.
    m_texts.setMaxCost(4000);
    // The rounded boxes are drawn in theme colours, so they go with the colours.
    Theme::onChanged(this, [this] {
        m_colors.reset();
        m_boxes.clear();
    });
    I18n::onLanguageChanged(this, [this] { m_texts.clear(); });
}

// Static and without state of its own; paint(), the view's removeRect() and placeRing() all take
// their rects from here, so hit tests match what is drawn.
RepatriationRowDelegate::Geometry RepatriationRowDelegate::geometry(const QModelIndex& index, const QRect& row, const QFont& font)
{
    const RowFonts& f = rowFonts(font);
    Geometry g;
    g.card = row.adjusted(0, 0, 0, -GAP);
    const Across a = across(index, g.card, f);
    const QString reason = index.data(RepatriationListModel::ReasonRole).toString();
    // Without a reason the band is centred in the card; with one it leads
    // and the reason follows.
    const int band = bandHeight(f);
    // Example: a 60-pixel row leaves a 52 card; a 36 band gives (52 - 36) / 2 = 8 from the top,
    // and never less than the padding.
    const int bandTop = reason.isEmpty() ? g.card.top() + std::max(ROW_PADDING_Y, (g.card.height() - band) / 2)
                                         : g.card.top() + ROW_PADDING_Y;
    // Badge and button are centred on the band's middle line.
    const int middle = bandTop + band / 2;
    if (a.remove.width() > 0) {
        const int height = buttonHeight(f);
        g.remove = QRect(a.remove.left(), middle - height / 2, a.remove.width(), height);
    }
    if (a.badge.width() > 0) {
        const int height = f.badgeHeight + 2 * BADGE_PADDING_Y;
        g.badge = QRect(a.badge.left(), middle - height / 2, a.badge.width(), height);
    }
    const int lines = f.nameHeight + LINE_GAP + f.smallHeight;
    // Name and path are centred together in the band; when the button is taller, they move down by
    // half the difference.
    g.name = QRect(a.textLeft, bandTop + (band - lines) / 2, a.textWidth, f.nameHeight);
    // bottom() is the last pixel row of the name, so + 1 starts the gap just under it.
    g.path = QRect(a.textLeft, g.name.bottom() + 1 + LINE_GAP, a.textWidth, f.smallHeight);
    if (!reason.isEmpty()) {
        const int width = reasonWidth(g.card.width());
        g.reason = QRect(a.textLeft, bandTop + band + LINE_GAP, width, reasonHeight(reason, width, f.small));
    }
    return g;
}

// Has to agree with geometry(): the plain height plus the gap and the wrapped reason's height at
// the reason width.
int RepatriationRowDelegate::rowHeight(const QModelIndex& index, int width, const QFont& font)
{
    const RowFonts& f = rowFonts(font);
    const QString reason = index.data(RepatriationListModel::ReasonRole).toString();
    if (reason.isEmpty())
        return plainRowHeight(f);
    return plainRowHeight(f) + LINE_GAP + reasonHeight(reason, reasonWidth(width), f.small);
}

// Inside the list the cached heights are used; elsewhere the height is measured from the option.
QSize RepatriationRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The list keeps its rows' heights: laying out thousands of rows asks
    // each one.
    if (const auto* list = qobject_cast<const RepatriationList*>(option.widget))
        return {list->viewport()->width(), list->rowHeight(index.row())};
    const int width = std::max(1, option.rect.width());
    return {width, rowHeight(index, width, option.font)};
}

// Only stores the row; the view asks for the repaint.
void RepatriationRowDelegate::setHoveredRemove(int row)
{
    m_hoveredRemove = row;
}

void RepatriationRowDelegate::setPressedRemove(int row)
{
    m_pressedRemove = row;
}

// Made on first use and forgotten by the theme handler.
const RepatriationRowDelegate::Colors& RepatriationRowDelegate::colors() const
{
    if (!m_colors) {
        Colors c;
        c.card = Theme::color(QStringLiteral("--bg-secondary"));
        c.border = Theme::color(QStringLiteral("--border"));
        c.warning = Theme::color(QStringLiteral("--warning"));
        c.warningMuted = Theme::color(QStringLiteral("--warning-muted"));
        c.text = Theme::color(QStringLiteral("--text-primary"));
        c.secondary = Theme::color(QStringLiteral("--text-secondary"));
        c.muted = Theme::color(QStringLiteral("--text-muted"));
        c.buttonBorder = Theme::color(QStringLiteral("--border-hover"));
        c.hover = Theme::color(QStringLiteral("--bg-hover"));
        m_colors = c;
    }
    return *m_colors;
}

// The key holds width, size, weight, elide mode and wrap flag ('w' or '|') as well as the text, so
// one text laid out two ways gets two entries.
const QStaticText& RepatriationRowDelegate::laid(const QString& text, const QFont& font, int width, Qt::TextElideMode mode,
    bool wrap) const
{
    // Laying out a line costs more than drawing it, and a scroll draws the
    // same rows again and again.
    const QString key = QString::number(width) + QLatin1Char('|') + QString::number(font.pixelSize()) + QLatin1Char('|')
        + QString::number(font.weight()) + QLatin1Char('|') + QString::number(int(mode)) + (wrap ? QLatin1Char('w') : QLatin1Char('|'))
        + text;
    if (const QStaticText* known = m_texts.object(key))
        return *known;
    // Only an unwrapped line with an elide mode is shortened; wrapped text is kept whole and
    // broken at the width.
    auto* line = new QStaticText(wrap || mode == Qt::ElideNone ? text : QFontMetrics(font).elidedText(text, mode, width));
    // Plain text, so a name holding markup is shown as it is.
    line->setTextFormat(Qt::PlainText);
    if (wrap)
        line->setTextWidth(width);
    // Prepared once with the font, so drawing does not lay the text out again.
    line->prepare(QTransform(), font);
    m_texts.insert(key, line);
    // The reference stays valid only until a later insertion evicts it; callers draw it at once.
    return *m_texts.object(key);
}

// Centres the text vertically, and horizontally only with AlignHCenter; floor keeps it on whole
// pixels. Example: 16 high in a 26 rect draws 5 below the top.
void RepatriationRowDelegate::drawLine(QPainter* p, const QRect& rect, const QString& text, const QFont& font,
    Qt::TextElideMode mode, Qt::Alignment align) const
{
    const QStaticText& line = laid(text, font, rect.width(), mode);
    const QSizeF size = line.size();
    const qreal x = align & Qt::AlignHCenter ? rect.left() + std::floor((rect.width() - size.width()) / 2) : rect.left();
    const qreal y = rect.top() + std::floor((rect.height() - size.height()) / 2);
    // drawStaticText draws in the painter's font, which has to match the one the text was prepared
    // with.
    p->setFont(font);
    p->drawStaticText(QPointF(x, y), line);
}

// Draws the card, the name, the path and the reason, then the badge and the button, inside one
// save/restore.
void RepatriationRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Geometry g = geometry(index, option.rect, option.font);
    const RowFonts& f = rowFonts(option.font);
    const Colors& c = colors();
    const bool warning = index.data(RepatriationListModel::WarningRole).toBool();
    p->save();
    // Rows that cannot be moved are outlined in the warning colour.
    m_boxes.draw(*p, QRectF(g.card), 8, QPen(warning ? c.warning : c.border, 1), c.card, 0.5);

    p->setPen(c.text);
    drawLine(p, g.name, index.data(Qt::DisplayRole).toString(), f.name, Qt::ElideRight, Qt::AlignLeft);
    // A long path shows its end, where the file's name is.
    p->setPen(c.muted);
    drawLine(p, g.path, index.data(RepatriationListModel::PathRole).toString(), f.small, Qt::ElideLeft, Qt::AlignLeft);
    if (!g.reason.isEmpty()) {
        p->setPen(c.secondary);
        p->setFont(f.small);
        // Drawn from the top-left, not centred: the rect is exactly the wrapped text's height.
        p->drawStaticText(g.reason.topLeft(),
            laid(index.data(RepatriationListModel::ReasonRole).toString(), f.small, g.reason.width(), Qt::ElideNone, true));
    }

    if (!g.badge.isEmpty()) {
        m_boxes.draw(*p, QRectF(g.badge), 4, QPen(Qt::NoPen), c.warningMuted);
        p->setPen(c.warning);
        drawLine(p, g.badge, index.data(RepatriationListModel::BadgeRole).toString(), f.badge, Qt::ElideNone, Qt::AlignHCenter);
    }
    if (!g.remove.isEmpty()) {
        // The button lights while hovered or while pressed and not yet released.
        const bool lit = index.row() == m_hoveredRemove || index.row() == m_pressedRemove;
        m_boxes.draw(*p, QRectF(g.remove), 4, QPen(c.buttonBorder, 1), lit ? c.hover : QColor(Qt::transparent), 0.5);
        p->setPen(lit ? c.text : c.secondary);
        drawLine(p, g.remove, I18n::t(QStringLiteral("repatriation.removeEntry")), f.small, Qt::ElideNone, Qt::AlignHCenter);
    }
    p->restore();
}

// ---- the view ---------------------------------------------------------------

RepatriationList::RepatriationList(std::function<void(int)> onRemove, QWidget* parent)
    : QListView(parent)
    , m_onRemove(std::move(onRemove))
{
    setObjectName(QStringLiteral("repatriation-list"));
    m_model = new RepatriationListModel(this);
    m_delegate = new RepatriationRowDelegate(this);
    setModel(m_model);
    setItemDelegate(m_delegate);
    // Reset by setReports(): uniform sizes only hold while no row has a reason.
    setUniformItemSizes(true);
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows can be tall, so scrolling goes by pixels rather than by item.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A ring round the whole list would not tell which entry Enter removes.
    setProperty("focusRing", false);
    // An invisible child of the viewport set over the current row's button or card for the ring to
    // follow; it lets mouse events through to the viewport.
    m_currentPart = new QWidget(viewport());
    m_currentPart->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_currentPart->setAttribute(Qt::WA_NoSystemBackground);
    m_currentPart->setFocusPolicy(Qt::NoFocus);
    m_currentPart->hide();
    m_ring = new FocusRing(viewport());
    m_ring->track(m_currentPart);

    I18n::onLanguageChanged(this, [this] {
        // Other texts, other widths: the badges and buttons move.
        m_measuredWidth = -1;
        measure();
        scheduleDelayedItemsLayout();
        viewport()->update();
        placeRing();
    });
    Theme::onChanged(this, [this] { viewport()->update(); });
}

void RepatriationList::setReports(const std::vector<ExternalProjectReport>& reports)
{
    // The current row is kept, clamped to the new last row. Example: row 5 with 3 new rows becomes
    // row 2.
    const int current = currentIndex().row();
    m_model->setReports(reports);
    // Rows of one height are laid out without asking each one.
    setUniformItemSizes(!m_model->hasReasons());
    m_measuredWidth = -1;
    measure();
    if (current >= 0 && m_model->rowCount() > 0)
        setCurrentIndex(m_model->index(std::min(current, m_model->rowCount() - 1)));
    updateGeometry();
    placeRing();
}

// Returns early at the same width; otherwise recomputes the plain height, each group's height and
// the total, which sizeHint() uses.
void RepatriationList::measure()
{
    const int width = viewport()->width();
    if (width == m_measuredWidth)
        return;
    m_measuredWidth = width;
    m_plainHeight = plainRowHeight(rowFonts(font()));
    // One height for the rows without a reason, one per folder out of reach.
    const int rows = m_model->rowCount();
    // Groups are numbered by first appearance, so the last row's group need not be the highest;
    // the loop resizes when it meets a higher one. Example: groups 0, -1, 1, 0 give size 1, grown
    // to 2 at row 2.
    m_groupHeights.assign(size_t(std::max(0, rows > 0 ? m_model->reasonGroup(rows - 1) + 1 : 0)), 0);
    int total = 0;
    for (int i = 0; i < rows; ++i) {
        const int group = m_model->reasonGroup(i);
        if (group < 0) {
            total += m_plainHeight;
            continue;
        }
        if (size_t(group) >= m_groupHeights.size())
            m_groupHeights.resize(size_t(group) + 1, 0);
        int& height = m_groupHeights[size_t(group)];
        // Measured once per group, from its first row; the group's other rows share the same
        // reason and so the same height.
        if (height == 0)
            height = RepatriationRowDelegate::rowHeight(m_model->index(i), width, font());
        total += height;
    }
    // Only a changed total needs a new layout from the parent.
    if (total != m_contentHeight) {
        m_contentHeight = total;
        updateGeometry();
    }
}

// Uses the measured height of the row's group; before measure() has reached it, the height is
// measured directly.
int RepatriationList::rowHeight(int row) const
{
    const int group = m_model->reasonGroup(row);
    if (group >= 0 && size_t(group) < m_groupHeights.size() && m_groupHeights[size_t(group)] > 0)
        return m_groupHeights[size_t(group)];
    if (group >= 0)
        return RepatriationRowDelegate::rowHeight(m_model->index(row), viewport()->width(), font());
    return m_plainHeight > 0 ? m_plainHeight : plainRowHeight(rowFonts(font()));
}

int RepatriationList::contentHeight() const
{
    return m_contentHeight;
}

int RepatriationList::heightOfRows(int rows) const
{
    int total = 0;
    // Asks for no rows past the last one.
    for (int i = 0; i < std::min(rows, m_model->rowCount()); ++i)
        total += rowHeight(i);
    return total;
}

void RepatriationList::setHeightCap(int cap)
{
    if (cap == m_cap)
        return;
    m_cap = cap;
    updateGeometry();
}

QSize RepatriationList::sizeHint() const
{
    // A cap of 0 or less means no cap.
    const int height = m_cap > 0 ? std::min(m_contentHeight, m_cap) : m_contentHeight;
    return {QListView::sizeHint().width(), height};
}

QSize RepatriationList::minimumSizeHint() const
{
    // At most two rows tall, less when all rows together are shorter.
    return {0, std::min(m_contentHeight, heightOfRows(2))};
}

QRect RepatriationList::removeRect(int row) const
{
    const QModelIndex index = m_model->index(row);
    if (!index.isValid())
        return {};
    // visualRect gives viewport coordinates, so the rect is in the viewport.
    return RepatriationRowDelegate::geometry(index, visualRect(index), font()).remove;
}

QWidget* RepatriationList::currentRing() const
{
    return m_ring && m_ring->isVisible() ? m_ring.data() : nullptr;
}

// -1 outside any row, or inside a row but off its button.
int RepatriationList::removeAt(QPoint pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return -1;
    return removeRect(index.row()).contains(pos) ? index.row() : -1;
}

void RepatriationList::setKeyboard(bool on)
{
    if (m_keyboard == on)
        return;
    m_keyboard = on;
    placeRing();
}

// The ring shows only in keyboard mode with focus and a current row, round the button or else
// round the whole card.
void RepatriationList::placeRing()
{
    if (!m_currentPart)
        return; // still being made
    const QModelIndex current = currentIndex();
    if (!m_keyboard || !hasFocus() || !current.isValid()) {
        m_currentPart->hide();
        return;
    }
    const RepatriationRowDelegate::Geometry g = RepatriationRowDelegate::geometry(current, visualRect(current), font());
    m_currentPart->setGeometry(g.remove.isEmpty() ? g.card : g.remove);
    m_currentPart->show();
    if (m_ring)
        m_ring->track(m_currentPart);
}

// A left press leaves keyboard mode, makes the row current, takes focus and remembers which button
// was pressed; QListView's own press handling is skipped. Other buttons go to QListView.
void RepatriationList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    setKeyboard(false);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        setCurrentIndex(index);
    setFocus(Qt::MouseFocusReason);
    m_pressedRemove = removeAt(event->position().toPoint());
    m_delegate->setPressedRemove(m_pressedRemove);
    viewport()->update();
    event->accept();
}

void RepatriationList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    // A click is a press and a release on the same button.
    const int row = removeAt(event->position().toPoint());
    // A click counts only if the release is on the same row's button as the press; moving off it
    // cancels.
    const bool click = row >= 0 && row == m_pressedRemove;
    m_pressedRemove = -1;
    m_delegate->setPressedRemove(-1);
    viewport()->update();
    event->accept();
    // The callback runs last, after the pressed state is cleared.
    if (click && m_onRemove)
        m_onRemove(row);
}

void RepatriationList::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is not a second removal.
    event->accept();
}

void RepatriationList::mouseMoveEvent(QMouseEvent* event)
{
    // Lights the button under the pointer and shows a hand over it; every move repaints the
    // viewport.
    const int row = removeAt(event->position().toPoint());
    m_delegate->setHoveredRemove(row);
    setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    viewport()->update();
    event->accept();
}

void RepatriationList::leaveEvent(QEvent* event)
{
    // The pointer has left, so no button stays lit.
    m_delegate->setHoveredRemove(-1);
    viewport()->update();
    QListView::leaveEvent(event);
}

void RepatriationList::keyPressEvent(QKeyEvent* event)
{
    // A modifier alone is not yet a move.
    if (event->key() < Qt::Key_Shift || event->key() > Qt::Key_ScrollLock)
        setKeyboard(true);
    const QModelIndex current = currentIndex();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Delete:
        // On a row with a button these keys press it; the callback gets the row.
        if (current.isValid() && current.data(RepatriationListModel::RemovableRole).toBool()) {
            event->accept();
            if (m_onRemove)
                m_onRemove(current.row());
            return;
        }
        // Enter on a row without a button belongs to the dialog.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->ignore();
            return;
        }
        // Space and Delete on a row without a button are swallowed.
        event->accept();
        return;
    default:
        break;
    }
    // Arrows and other keys move the current row as in QListView.
    QListView::keyPressEvent(event);
}

void RepatriationList::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // Tab, Backtab or a shortcut enter keyboard mode and make the first row current if none is; a
    // mouse focus leaves it; other reasons keep the mode.
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        m_keyboard = true;
        if (!currentIndex().isValid() && m_model->rowCount() > 0)
            setCurrentIndex(m_model->index(0));
        break;
    case Qt::MouseFocusReason:
        m_keyboard = false;
        break;
    default:
        break;
    }
    placeRing();
}

void RepatriationList::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    // Without focus the ring hides.
    placeRing();
}

void RepatriationList::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // A new width changes the reasons' wrapping and so the heights; measure() skips the work if
    // only the height changed.
    measure();
    placeRing();
}

void RepatriationList::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // A new current row, a scroll or a new layout moves the row on screen, so the ring's widget
    // follows it.
    QListView::currentChanged(current, previous);
    placeRing();
}

void RepatriationList::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    placeRing();
}

void RepatriationList::updateGeometries()
{
    QListView::updateGeometries();
    placeRing();
}

} // namespace vellumo

#include "moc_RepatriationList.cpp"
