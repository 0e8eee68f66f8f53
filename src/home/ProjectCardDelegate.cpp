/*
 * Paints the home screen's project cards in an item view and tells which part of a card lies under
 * a point. The static geometry() lays out every card from its cell and font, and paint(),
 * partAt(), helpEvent() and the rename editor all use that same layout, so hit areas match what is
 * drawn. Each card draws the HomeRow the ProjectCardListModel gives for its row. Selection mode,
 * the language, the clock and the thumbnail loader come from Context members, and each may be
 * absent. setHovered() pushes the hover state in, thumbnail requests are remembered until
 * resetRequests(), and each dates text is cached per minute.
 */
#include "home/ProjectCardDelegate.h"

#include "controls/StatusBadge.h"
#include "document/ProjectStatuses.h"
#include "kit/I18n.h"
#include "kit/Theme.h"
#include "home/ProjectCardListModel.h"
#include "imaging/FileThumbnailLoader.h"
#include "imaging/RoundedBoxCache.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace vellumo {

namespace {

constexpr int PADDING = 10;
constexpr int BUTTON = 28;
constexpr int BADGE_HEIGHT = 22;

QColor token(const QString& name)
{
    return Theme::color(name);
}

// The status table names theme tokens as "var(--name)".
QColor tokenColor(std::string_view value)
{
    QString name = QString::fromLatin1(value.data(), qsizetype(value.size()));
    // For example, "var(--accent-primary)" loses "var(" and ")" through mid(4, size − 5), leaving
    // "--accent-primary"; a value without that wrapper is looked up as it stands.
    if (name.startsWith(QLatin1String("var(")) && name.endsWith(QLatin1Char(')')))
        name = name.mid(4, name.size() - 5).trimmed();
    return Theme::color(name);
}

// The size and dates lines' font.
QFont smallFont(const QFont& base)
{
    QFont small = base;
    // 88% of the base size, never below 7 points: 9 pt gives 7.92 pt and 7.5 pt gives 6.6, so 7. A
    // font set in pixels reports −1 here and therefore also gets 7.
    small.setPointSizeF(std::max(7.0, base.pointSizeF() * 0.88));
    return small;
}

// datesLines() splits on this exact text, so composing and splitting must both use this constant.
const QString DATES_JOIN = QStringLiteral(" · ");

int pictureHeight(int width)
{
    // The picture is 0.68 of the card width, rounded: a 220 px card gives 149.6, so 150 px.
    return int(std::lround(width * 0.68));
}

void roundButton(QPainter* p, const QRect& r, const QString& text, bool hovered)
{
    QColor bg = token(QStringLiteral("--bg-card"));
    // More opaque under the cursor, so less of the picture shows through the hovered button.
    bg.setAlphaF(hovered ? 0.95 : 0.8);
    p->setPen(token(QStringLiteral("--border")));
    p->setBrush(bg);
    // The half-pixel inset places the 1 px antialiased pen on pixel centres, so the outline stays
    // crisp.
    p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p->setPen(token(QStringLiteral("--text-primary")));
    p->drawText(r, Qt::AlignCenter, text);
}

} // namespace

// m_cards is held by reference, so the model must outlive the delegate.
ProjectCardDelegate::ProjectCardDelegate(const ProjectCardListModel& cards, Context context, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_cards(cards)
    , m_context(std::move(context))
{
}

int ProjectCardDelegate::cardHeight(int width)
{
    // The picture, the fixed text block and GAP, the margin that geometry() trims around the card.
    return pictureHeight(width) + TEXT_HEIGHT + GAP;
}

// Every position derives from the cell. GAP / 2 on each side gives the card and the picture fills
// its top. The badge, menu and magnifier sit 8 px inside the picture's corners, and the text lines
// stack below it at PADDING from the card's edges. Line heights come from the font, so a larger
// font pushes the lines down.
ProjectCardDelegate::Geometry ProjectCardDelegate::geometry(const QRect& cell, const QFont& font)
{
    Geometry g;
    g.card = cell.adjusted(GAP / 2, GAP / 2, -GAP / 2, -GAP / 2);
    g.picture = QRect(g.card.left(), g.card.top(), g.card.width(), pictureHeight(g.card.width()));
    // The badge's hit width is capped at 160 px and leaves room for the menu button: a 200 px
    // picture gives min(160, 200 − 28 − 24) = 148.
    g.badge = QRect(g.picture.left() + 8, g.picture.top() + 8, std::min(160, g.picture.width() - BUTTON - 24),
        BADGE_HEIGHT);
    // right() is the last pixel inside the picture, hence the + 1, so the 28 px button ends 8 px
    // from the edge.
    g.menu = QRect(g.picture.right() - 8 - BUTTON + 1, g.picture.top() + 8, BUTTON, BUTTON);
    g.magnifier = QRect(g.picture.right() - 8 - BUTTON + 1, g.picture.bottom() - 8 - BUTTON + 1, BUTTON, BUTTON);
    const int line = QFontMetrics(font).height();
    int y = g.picture.bottom() + 1 + PADDING;
    const int textWidth = g.card.width() - 2 * PADDING;
    g.name = QRect(g.card.left() + PADDING, y, textWidth, line + 6);
    y += line + 8;
    g.size = QRect(g.card.left() + PADDING, y, textWidth, line);
    y += line + 2;
    const int smallLine = QFontMetrics(smallFont(font)).height();
    g.dates = QRect(g.card.left() + PADDING, y, textWidth, smallLine);
    // The second dates line sits one small line below the first and is used only when datesLines()
    // splits the text.
    g.datesMore = g.dates.translated(0, smallLine);
    return g;
}

ProjectCardDelegate::Part ProjectCardDelegate::partAt(int row, const QRect& cell, const QFont& font, QPoint pos) const
{
    const HomeRow* project = m_cards.rowAt(row);
    if (!project)
        return Part::None;
    const Geometry g = geometry(cell, font);
    if (!g.card.contains(pos))
        return Part::None;
    // In selection mode the menu corner acts as the checkbox and the rest of the card is Card, so
    // the badge and the magnifier cannot be hit. Otherwise the badge wins, then the magnifier
    // (none for a missing file), then the card.
    const bool selecting = m_context.selecting && m_context.selecting();
    if (g.menu.contains(pos))
        return selecting ? Part::Check : Part::Menu;
    if (selecting)
        return Part::Card;
    if (g.badge.contains(pos))
        return Part::Badge;
    if (!project->entry.file_missing && g.magnifier.contains(pos))
        return Part::Magnifier;
    return Part::Card;
}

void ProjectCardDelegate::setHovered(int row, Part part)
{
    // Only records what paint() reads; nothing is repainted here.
    m_hoverRow = row;
    m_hoverPart = part;
}

void ProjectCardDelegate::resetRequests()
{
    // The next paint of each card asks the loader again, since the file may have been rewritten
    // meanwhile.
    m_requested.clear();
}

QSize ProjectCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The view decides the card size through the option's rectangle; the delegate does not propose
    // one.
    return option.rect.size();
}

QString ProjectCardDelegate::sizeLine(const HomeRow& row) const
{
    // For example, "1920 × 1080 · " followed by the translated element count.
    return QStringLiteral("%1 × %2 · %3")
        .arg(row.entry.canvas_width)
        .arg(row.entry.canvas_height)
        .arg(I18n::t(QStringLiteral("home.elements"), {{QStringLiteral("count"), row.entry.element_count}}));
}

QString ProjectCardDelegate::missingLine(const HomeRow& row) const
{
    if (!row.entry.file_missing)
        return {};
    // The wording tells an unreachable file apart from a plainly missing one.
    return I18n::t(row.entry.file_unreachable ? QStringLiteral("repatriation.unreachable")
                                              : QStringLiteral("home.fileMissing"));
}

// The text is taken from m_datesLines when the same creation text, update text, language and
// minute were seen before. nowMs / 60000 changes once a minute: 125000 ms and 170000 ms both give
// 2.
QString ProjectCardDelegate::datesLine(const HomeRow& row) const
{
    const QString language = m_context.language ? m_context.language() : I18n::currentLanguage();
    // A clock from the context wins, so a fixed time gives fixed texts; otherwise the system clock
    // is used.
    const std::optional<QDateTime> given = m_context.now ? std::optional<QDateTime>(m_context.now()) : std::nullopt;
    const qint64 nowMs = given ? given->toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
    // Reading the dates and the texts again for every card of every paint
    // showed in scrolling; the line only changes with the minute.
    const QString key = row.entry.created_at + QLatin1Char('|') + row.entry.updated_at + QLatin1Char('|') + language
        + QLatin1Char('|') + QString::number(nowMs / 60'000);
    if (const auto known = m_datesLines.constFind(key); known != m_datesLines.constEnd())
        return *known;
    // Past 4096 entries the cache is emptied whole instead of evicting one entry. Keys from past
    // minutes never match again, so without this they would keep piling up.
    if (m_datesLines.size() > 4096)
        m_datesLines.clear();
    const QString line = composeDatesLine(row, given ? *given : QDateTime::currentDateTime(), language);
    m_datesLines.insert(key, line);
    return line;
}

QStringList ProjectCardDelegate::datesLines(const HomeRow& row, const QFont& font, int width) const
{
    const QFontMetrics fm(smallFont(font));
    const QString whole = datesLine(row);
    if (fm.horizontalAdvance(whole) <= width)
        return {whole};
    // Too long for one line (a narrow card, a long language): the creation
    // on the first line, the last change on the second.
    const qsizetype join = whole.indexOf(DATES_JOIN);
    // Without the separator the text cannot be split, so it becomes one elided line.
    if (join < 0)
        return {fm.elidedText(whole, Qt::ElideRight, width)};
    // The part before " · " keeps a trailing " ·" on the first line, and the part after it goes
    // alone on the second; each part is elided to the width.
    return {fm.elidedText(whole.left(join) + QStringLiteral(" ·"), Qt::ElideRight, width),
        fm.elidedText(whole.mid(join + DATES_JOIN.size()), Qt::ElideRight, width)};
}

QString ProjectCardDelegate::composeDatesLine(const HomeRow& row, const QDateTime& now, const QString& language) const
{
    const QDateTime created = parseIso(row.entry.created_at);
    // A creation text that does not parse is shown as it is rather than dropped.
    const QString createdText = created.isValid() ? formatCardDate(created, language) : row.entry.created_at;
    const AgeText age = ageText(row.entry.updated_at, now, language);
    TrParams params;
    // The age key decides the single parameter its translation gets: count for daysAgo, date for
    // datePrefix, and none for today or yesterday. The translated age is then nested into the
    // modifiedAt text.
    if (age.key == QLatin1String("home.daysAgo"))
        params.insert(QStringLiteral("count"), age.days);
    else if (age.key == QLatin1String("home.datePrefix"))
        params.insert(QStringLiteral("date"), age.date);
    return I18n::t(QStringLiteral("home.createdAt"), {{QStringLiteral("date"), createdText}}) + DATES_JOIN
        + I18n::t(QStringLiteral("home.modifiedAt"), {{QStringLiteral("age"), I18n::t(age.key, params)}});
}

// Draws in layers: the card fill, the picture clipped to the rounded inside, the border over the
// picture, the badge, then the selection box or the hover buttons, then the text lines. The
// painter state is saved and restored around all of it.
void ProjectCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const HomeRow* row = m_cards.rowAt(index.row());
    if (!row)
        return;
    const Geometry g = geometry(option.rect, option.font);
    const bool hovered = index.row() == m_hoverRow;
    const bool selecting = m_context.selecting && m_context.selecting();
    const bool selected = selecting && m_context.selected && m_context.selected(row->entry.id);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The picture stays inside the border, as in a box whose border frames
    // its content: a light thumbnail would otherwise run over the border and
    // the card lose its edge.
    QPainterPath cardPath;
    cardPath.addRoundedRect(QRectF(g.card).adjusted(1, 1, -1, -1), 11, 11);
    // Every card has the same box: its few looks are drawn once and copied.
    m_boxes.draw(*p, QRectF(g.card), 12, QPen(Qt::NoPen), token(QStringLiteral("--bg-card")), 0.5);

    p->save();
    p->setClipPath(cardPath);
    paintPicture(p, g, *row);
    p->restore();

    // A selected card gets the accent colour and a 2 px border; otherwise the hover colour marks
    // the card under the cursor.
    const QColor border = selected ? token(QStringLiteral("--accent-primary"))
                                   : token(hovered ? QStringLiteral("--border-hover") : QStringLiteral("--border"));
    // The border is drawn after the picture, so no thumbnail covers it.
    m_boxes.draw(*p, QRectF(g.card), 12, QPen(border, selected ? 2 : 1), QColor(), 0.5);

    paintBadge(p, g, *row);

    // In selection mode every card draws a checkbox in the menu corner, hovered or not, and the
    // hover buttons are not drawn.
    if (selecting) {
        p->setPen(QPen(token(selected ? QStringLiteral("--accent-primary") : QStringLiteral("--border-hover")), 2));
        p->setBrush(selected ? token(QStringLiteral("--accent-primary")) : token(QStringLiteral("--bg-card")));
        const QRect box = g.menu.adjusted(4, 4, -4, -4);
        p->drawRoundedRect(QRectF(box), 4, 4);
        if (selected) {
            p->setPen(QPen(token(QStringLiteral("--text-inverse")), 2));
            p->drawText(box, Qt::AlignCenter, QStringLiteral("✓"));
        }
    } else if (hovered) {
        roundButton(p, g.menu, QStringLiteral("⋮"), hovered && m_hoverPart == Part::Menu);
        // No magnifier for a missing file, in line with partAt().
        if (!row->entry.file_missing)
            roundButton(p, g.magnifier, QStringLiteral("🔍"), hovered && m_hoverPart == Part::Magnifier);
    }

    QFont nameFont = option.font;
    nameFont.setBold(true);
    p->setFont(nameFont);
    p->setPen(token(QStringLiteral("--text-primary")));
    const QFontMetrics nameMetrics(nameFont);
    p->drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter, nameMetrics.elidedText(row->entry.name, Qt::ElideRight, g.name.width()));

    const QFont small = smallFont(option.font);
    p->setFont(small);
    const QFontMetrics smallMetrics(small);
    p->setPen(token(QStringLiteral("--text-muted")));
    p->drawText(g.size, Qt::AlignLeft | Qt::AlignVCenter, smallMetrics.elidedText(sizeLine(*row), Qt::ElideRight, g.size.width()));
    // One line or two, depending on whether the text fits the card's text width.
    const QStringList dates = datesLines(*row, option.font, g.dates.width());
    p->drawText(g.dates, Qt::AlignLeft | Qt::AlignVCenter, dates.value(0));
    if (dates.size() > 1)
        p->drawText(g.datesMore, Qt::AlignLeft | Qt::AlignVCenter, dates.value(1));
    p->restore();
}

void ProjectCardDelegate::paintPicture(QPainter* p, const Geometry& g, const HomeRow& row) const
{
    // The background is filled even when a thumbnail follows, so a transparent or not yet loaded
    // picture shows the tertiary colour.
    p->fillRect(g.picture, token(QStringLiteral("--bg-tertiary")));
    bool drawn = false;
    if (row.entry.thumbnail_path && m_context.thumbnails) {
        const qreal ratio = p->device() ? p->device()->devicePixelRatioF() : 1.0;
        // The size is asked in device pixels: on a 2× screen a 200 × 136 area asks for 400 × 272,
        // and the image stays sharp in the logical rectangle.
        const QSize size = (QSizeF(g.picture.size()) * ratio).toSize();
        const QString& path = *row.entry.thumbnail_path;
        const QImage image = m_context.thumbnails->image(path, size);
        if (!image.isNull()) {
            p->drawImage(g.picture, image);
            drawn = true;
        }
        // Once per showing, even for a picture already held: a save may have
        // written the file anew since, and the loader only decodes it again
        // when it did. The picture held meanwhile stays on the card.
        const QString key = path + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x')
            + QString::number(size.height());
        // Skipped when this path and size were already asked since the last resetRequests(), or
        // when the loader already has that request pending.
        if (!m_requested.contains(key) && !m_context.thumbnails->isPending(path, size)) {
            m_requested.insert(key);
            m_context.thumbnails->request(path, size);
        }
    }
    if (!drawn && !row.entry.file_missing) {
        // No picture (or one that cannot be decoded): the canvas size. A
        // missing file says so instead, below.
        p->setPen(token(QStringLiteral("--text-muted")));
        p->drawText(g.picture, Qt::AlignCenter,
            QStringLiteral("%1×%2").arg(row.entry.canvas_width).arg(row.entry.canvas_height));
    }
    // A missing file veils whatever was drawn with the page background at 78% opacity and writes
    // the warning over it.
    if (row.entry.file_missing) {
        QColor veil = token(QStringLiteral("--bg-primary"));
        veil.setAlphaF(0.78);
        p->fillRect(g.picture, veil);
        p->setPen(token(QStringLiteral("--warning")));
        p->drawText(g.picture, Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("⚠️\n") + missingLine(row));
    }
}

StatusBadgeContent ProjectCardDelegate::badgeContent(const HomeRow& row) const
{
    std::optional<QStringList> events;
    // The event names are passed only when evenementsEnvoyes is set. Otherwise events stays
    // nullopt and the badge gets only the last published event name.
    if (row.entry.evenementsEnvoyes) {
        QStringList names;
        for (const auto& [id, name] : sentEvents(row.entry))
            names.append(name);
        events = names;
    }
    return statusBadgeContent(row.entry.status, row.entry.lastPublishedEventName, events);
}

// paintBadge() compares this text with the bare label to know whether a chevron is due.
QString ProjectCardDelegate::badgeText(const HomeRow& row) const
{
    // In selection mode a click selects the card: no chevron then.
    const QString label = badgeContent(row).label;
    return m_context.selecting && m_context.selecting() ? label : label + QStringLiteral(" ▾");
}

QString ProjectCardDelegate::toolTipAt(int row, const QRect& cell, const QFont& font, QPoint pos) const
{
    const HomeRow* project = m_cards.rowAt(row);
    // Only the badge has a tooltip; partAt() never returns Badge in selection mode, so no tooltip
    // shows then.
    if (!project || partAt(row, cell, font, pos) != Part::Badge)
        return {};
    return badgeContent(*project).toolTip;
}

bool ProjectCardDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event && view && event->type() == QEvent::ToolTip) {
        const QString tip = toolTipAt(index.row(), option.rect, option.font, event->pos());
        if (!tip.isEmpty()) {
            // Passing the badge rectangle makes the tip hide once the cursor leaves the badge. An
            // empty tip, or any other help event, goes to the base class.
            QToolTip::showText(event->globalPos(), tip, view->viewport(), geometry(option.rect, option.font).badge);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void ProjectCardDelegate::paintBadge(QPainter* p, const Geometry& g, const HomeRow& row) const
{
    const StatusBadgeContent content = badgeContent(row);
    const QString shown = badgeText(row);
    const bool chevron = shown != content.label;
    const ProjectStatusRow& status = projectStatusRow(row.entry.status);
    QFont font = p->font();
    font.setPointSizeF(std::max(7.0, font.pointSizeF() * 0.85));
    font.setBold(true);
    const QFontMetrics fm(font);
    const QString icon = QString::fromUtf8(status.icon.data(), qsizetype(status.icon.size()));
    const int lead = icon.isEmpty() ? 7 : fm.horizontalAdvance(icon);
    // The pill's width follows its content: 8 px inset, the icon (or a 7 px dot), a 5 px gap, the
    // text and a 10 px end, capped to the badge width. For example, an icon of 12 and a text of 60
    // give 95 px.
    const int width = std::min(g.badge.width(), 8 + lead + 5 + fm.horizontalAdvance(shown) + 10);
    const QRect pill(g.badge.topLeft(), QSize(width, g.badge.height()));
    QColor bg = tokenColor(status.bg);
    // The picture shows through a muted tint: make the pill readable over it.
    QColor under = token(QStringLiteral("--bg-card"));
    // The same pill is filled twice: first the opaque card colour, then the status tint over it,
    // so the tint looks the same over any picture.
    m_boxes.draw(*p, QRectF(pill), pill.height() / 2.0, QPen(Qt::NoPen), under);
    m_boxes.draw(*p, QRectF(pill), pill.height() / 2.0, QPen(Qt::NoPen), bg);
    p->setPen(Qt::NoPen);
    const QColor fg = tokenColor(status.color);
    p->setFont(font);
    int x = pill.left() + 8;
    if (icon.isEmpty()) {
        p->setBrush(fg);
        p->drawEllipse(QRectF(x, pill.center().y() - 3.0, 7, 7));
    } else {
        p->setPen(fg);
        p->drawText(QRect(x, pill.top(), lead, pill.height()), Qt::AlignVCenter, icon);
    }
    x += lead + 5;
    p->setPen(fg);
    // The room for text ends 8 px before the pill's right edge and is never negative.
    const int room = std::max(0, pill.right() - 8 - x);
    if (!chevron) {
        p->drawText(QRect(x, pill.top(), room, pill.height()), Qt::AlignVCenter | Qt::AlignLeft,
            fm.elidedText(content.label, Qt::ElideRight, room));
        return;
    }
    // A long event name gives way; the chevron always shows.
    const QString tail = QStringLiteral(" ▾");
    const int tailWidth = fm.horizontalAdvance(tail);
    // Eliding to room minus the chevron's width turns "Long event name ▾" into "Long ev… ▾".
    const QString label = fm.elidedText(content.label, Qt::ElideRight, std::max(0, room - tailWidth));
    p->drawText(QRect(x, pill.top(), room, pill.height()), Qt::AlignVCenter | Qt::AlignLeft, label + tail);
}

QWidget* ProjectCardDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The rename editor is a line edit that updateEditorGeometry() places over the name line.
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("home-rename"));
    return edit;
}

void ProjectCardDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // 4 px wider and 2 px taller on each side than the name box.
    editor->setGeometry(geometry(option.rect, option.font).name.adjusted(-4, -2, 4, 2));
}

void ProjectCardDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* edit = static_cast<QLineEdit*>(editor);
    // Once the user has typed, a later data refresh leaves the edit alone. The first fill selects
    // everything, so typing replaces the name.
    if (edit->isModified())
        return;
    edit->setText(index.data(Qt::EditRole).toString());
    edit->selectAll();
}

void ProjectCardDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // The edited text goes back as the EditRole value, empty or unchanged included; the model's
    // setData decides what to do with it.
    model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
}

} // namespace vellumo

#include "moc_ProjectCardDelegate.cpp"
