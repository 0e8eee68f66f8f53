/*
 * Draws a project's status as a rounded pill and lets the user change it through a dropdown menu,
 * plus a confirmation modal when leaving a published status. Each status's label key, icon, colour
 * and background come from the projectStatusRow table. statusBadgeContent turns status and events
 * into label and tooltip, and refresh caches the result in m_content for sizeHint and paintEvent.
 * A left click released inside a changeable badge toggles the menu. The menu is shown through the
 * OverlayHost and closed by ClickOutside, by a choice or by setProps. choose either calls
 * onStatusChange at once or holds the change behind a single StatusConfirm.
 */
#include "controls/StatusBadge.h"

#include "document/ProjectStatuses.h"
#include "kit/ClickOutside.h"
#include "kit/I18n.h"
#include "kit/Layers.h"
#include "kit/OverlayHost.h"
#include "kit/Theme.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace vellumo {

namespace {

// ToRepublish counts as published: both list their events and both need confirmation before the
// status is left.
bool isPublished(ProjectStatus status)
{
    return status == ProjectStatus::Published || status == ProjectStatus::ToRepublish;
}

QString statusLabel(ProjectStatus status)
{
    return I18n::t(QString::fromLatin1(projectStatusRow(status).labelKey));
}

QString statusIcon(ProjectStatus status)
{
    const std::string_view icon = projectStatusRow(status).icon;
    return QString::fromUtf8(icon.data(), qsizetype(icon.size()));
}

// The table names theme tokens as "var(--name)".
QColor tokenColor(std::string_view value)
{
    // For example, "var(--accent)" becomes "--accent": mid(4, size - 5) drops "var(" and ")". Any
    // other value reaches Theme::color unchanged.
    QString token = QString::fromLatin1(value.data(), qsizetype(value.size()));
    if (token.startsWith(QLatin1String("var(")) && token.endsWith(QLatin1Char(')')))
        token = token.mid(4, token.size() - 5).trimmed();
    return Theme::color(token);
}

struct Metrics
{
    int height;
    int fontPx;
    int padding;
    int dot;
    int gap;
};

// Any size other than "md", including an empty or unknown one, gets the "sm" metrics.
Metrics metricsFor(const QString& size)
{
    if (size == QLatin1String("md"))
        return {26, 12, 10, 8, 6};
    return {20, 11, 8, 6, 5};
}

QFont badgeFont(const QFont& base, const Metrics& m)
{
    QFont font = base;
    font.setPixelSize(m.fontPx);
    font.setWeight(QFont::Medium);
    return font;
}

// Shared by sizeHint and paintEvent, so the reserved width and the drawn chevron agree.
const QString CHEVRON = QStringLiteral("▾");

} // namespace

QColor statusColour(ProjectStatus status)
{
    return tokenColor(projectStatusRow(status).color);
}

QColor statusBackground(ProjectStatus status)
{
    return tokenColor(projectStatusRow(status).bg);
}

namespace {

// The pixmap is scaled by dpr so the dot stays sharp. At dpr 2 it is 20x20 device pixels drawn as
// 10x10 logical ones, with the 6 px dot centred by a 2 px margin.
QPixmap dotPixmap(ProjectStatus status, qreal dpr)
{
    const int side = 10;
    QPixmap pixmap(QSize(side, side) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tokenColor(projectStatusRow(status).color));
    p.drawEllipse(QRectF(2, 2, 6, 6));
    return pixmap;
}

} // namespace

QIcon statusDotIcon(ProjectStatus status, qreal devicePixelRatio)
{
    return QIcon(dotPixmap(status, devicePixelRatio));
}

QFrame* makeStatusMenu(ProjectStatus current, const QStringList& events, qreal devicePixelRatio,
    std::function<void(ProjectStatus)> choose)
{
    auto* menu = new QFrame;
    menu->setObjectName(QStringLiteral("status-badge-menu"));
    menu->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(menu);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    // The events header and separator appear only for a non-empty list. statusBadgeContent fills
    // that list only for published statuses.
    if (!events.isEmpty()) {
        auto* head = new QLabel(menu);
        head->setObjectName(QStringLiteral("status-badge-menu-group"));
        head->setTextFormat(Qt::PlainText);
        I18n::bindText(head, Tr(QStringLiteral("status.envoyeA"), {{QStringLiteral("count"), events.size()}}));
        layout->addWidget(head);
        for (const QString& name : events) {
            auto* event = new QLabel(name, menu);
            event->setObjectName(QStringLiteral("status-badge-menu-event"));
            event->setTextFormat(Qt::PlainText);
            layout->addWidget(event);
        }
        auto* line = new QFrame(menu);
        line->setObjectName(QStringLiteral("status-badge-menu-separator"));
        line->setFixedHeight(1);
        layout->addWidget(line);
    }
    // The callback is moved into one shared_ptr, so every option's lambda calls the same callable.
    // An empty callable makes clicks do nothing.
    auto shared = std::make_shared<std::function<void(ProjectStatus)>>(std::move(choose));
    for (const ProjectStatusRow& row : PROJECT_STATUSES) {
        // Only rows flagged manual are offered in the menu.
        if (!row.manual)
            continue;
        const ProjectStatus status = row.status;
        const QString icon = statusIcon(status);
        auto* option = new QPushButton(menu);
        option->setObjectName(QStringLiteral("status-badge-option"));
        option->setProperty("status", QString::fromLatin1(toString(status).data()));
        option->setProperty("active", status == current);
        option->setCursor(Qt::PointingHandCursor);
        option->setAutoDefault(false);
        // Options never take keyboard focus and never act as a default button.
        option->setFocusPolicy(Qt::NoFocus);
        I18n::bindText(option, Tr::computed([icon, status] {
            return icon.isEmpty() ? statusLabel(status) : icon + QLatin1Char(' ') + statusLabel(status);
        }));
        // Statuses without an icon get a coloured dot icon in its place, matching the badge's own
        // dot.
        if (icon.isEmpty())
            option->setIcon(statusDotIcon(status, devicePixelRatio));
        QObject::connect(option, &QPushButton::clicked, menu, [shared, status] {
            if (*shared)
                (*shared)(status);
        });
        layout->addWidget(option);
    }
    return menu;
}

StatusBadgeContent statusBadgeContent(ProjectStatus status, const std::optional<QString>& eventName,
    const std::optional<QStringList>& evenements)
{
    StatusBadgeContent content;
    const bool hasName = eventName && !eventName->isEmpty();
    // An explicit list wins even when it is empty; otherwise a non-empty eventName becomes a
    // one-element list. Unpublished statuses keep events empty.
    if (isPublished(status)) {
        if (evenements)
            content.events = *evenements;
        else if (hasName)
            content.events = {*eventName};
    }
    std::optional<QString> first;
    if (hasName)
        first = eventName;
    else if (!content.events.isEmpty())
        first = content.events.first();
    const QString label = statusLabel(status);
    // For example, Published with eventName "Gala" and list {"Gala", "Expo", "Fair"} gives the
    // label "Gala +2" and a tooltip of the status label, " — ", then "Gala, Expo, Fair". A
    // published project with no name and an empty list falls back to the plain status label.
    if (isPublished(status) && first) {
        content.label = *first;
        if (content.events.size() > 1)
            content.label += QStringLiteral(" +") + QString::number(content.events.size() - 1);
        content.toolTip = label + QStringLiteral(" — ") + (content.events.size() > 1 ? content.events.join(QStringLiteral(", ")) : *first);
    } else {
        content.label = label;
        content.toolTip = label;
    }
    return content;
}

// ---- the confirmation -------------------------------------------------------

StatusConfirm::StatusConfirm(std::function<void()> onConfirm, std::function<void()> onCancel)
    : ModalFrame([] {
        // The options are built in a lambda because they must exist before the base constructor
        // runs.
        Options o = Options::named(QStringLiteral("status-confirm"), layers::Z_MODAL, StatusBadge::CONFIRM_MAX_WIDTH);
        o.backdropCancels = true;
        o.escapeCancels = true;
        return o;
    }())
    , m_onConfirm(std::move(onConfirm))
    , m_onCancel(std::move(onCancel))
{
    // No title: the warning text alone carries the question.
    titleLabel()->hide();
    auto* text = new QLabel(body());
    text->setObjectName(QStringLiteral("status-confirm-text"));
    text->setWordWrap(true);
    I18n::bindText(text, Tr("status.changeWarning"));
    bodyLayout()->addWidget(text);
    // Cancel goes through cancelRequested, so it acts exactly like Escape and the backdrop.
    m_cancel = addButton("status-confirm-cancel", Tr("status.cancelChange"), ButtonVariant::Ghost, [this] { cancelRequested(); });
    m_confirm = addButton("status-confirm-confirm", Tr("status.confirmChange"), ButtonVariant::Accent, [this] {
        if (m_onConfirm)
            m_onConfirm();
    });
}

// The dialog does not dismiss itself: its onCancel owner does, as StatusBadge's callbacks do.
void StatusConfirm::cancelRequested()
{
    if (m_onCancel)
        m_onCancel();
}

// ---- the badge --------------------------------------------------------------

StatusBadge::StatusBadge(StatusBadgeProps props, QWidget* parent)
    : QWidget(parent)
    , m_props(std::move(props))
{
    setObjectName(QStringLiteral("status-badge"));
    setAttribute(Qt::WA_Hover);
    // ClickOutside calls closeMenu. It is active only while a menu is open.
    m_outside = new ClickOutside(this, [this] { closeMenu(); });
    // A language change recomputes label and tooltip. A theme change only repaints, since colours
    // are read at paint time.
    I18n::bind(this, [this] { refresh(); });
    Theme::onChanged(this, [this] { update(); });
}

StatusBadge::~StatusBadge()
{
    // The menu is created without a parent and shown by the overlay host, so the badge deletes it
    // itself. A pending confirmation is dismissed.
    delete m_menu.data();
    if (m_confirm)
        m_confirm->dismiss();
}

void StatusBadge::setProps(StatusBadgeProps props)
{
    m_props = std::move(props);
    // A badge that is no longer changeable loses any open menu.
    if (!changeable())
        closeMenu();
    refresh();
}

bool StatusBadge::changeable() const
{
    // Both conditions are needed, and hasChevron follows this result.
    return m_props.interactive && bool(m_props.onStatusChange);
}

bool StatusBadge::hasChevron() const
{
    return changeable();
}

QString StatusBadge::labelText() const
{
    return m_content.label;
}

QString StatusBadge::iconText() const
{
    return statusIcon(m_props.status);
}

void StatusBadge::refresh()
{
    m_content = statusBadgeContent(m_props.status, m_props.eventName, m_props.evenements);
    setToolTip(m_content.toolTip);
    setAccessibleName(m_content.toolTip);
    setProperty("status", QString::fromLatin1(toString(m_props.status).data()));
    setProperty("badgeSize", m_props.size);
    setCursor(changeable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (m_menu) {
        // Rebuilt so that its texts and its active entry follow.
        closeMenu();
        openMenu();
    }
    // The label's width may have changed, so the layout must ask for a new size.
    updateGeometry();
    update();
}

QSize StatusBadge::sizeHint() const
{
    // Example for "sm" with a dot, a 40 px label and an 8 px chevron: 16 + 6 + 5 + 40 + 5 + 8 + 2
    // = 82 wide, 20 high.
    const Metrics m = metricsFor(m_props.size);
    const QFontMetrics fm(badgeFont(font(), m));
    const QString icon = statusIcon(m_props.status);
    int width = m.padding * 2;
    width += icon.isEmpty() ? m.dot : fm.horizontalAdvance(icon);
    width += m.gap + fm.horizontalAdvance(m_content.label);
    if (hasChevron())
        width += m.gap + fm.horizontalAdvance(CHEVRON);
    // A pixel of slack: advances are fractional and the label must not elide.
    return {width + 2, m.height};
}

void StatusBadge::paintEvent(QPaintEvent*)
{
    const Metrics m = metricsFor(m_props.size);
    const ProjectStatusRow& row = projectStatusRow(m_props.status);
    const QColor fg = tokenColor(row.color);
    QColor bg = tokenColor(row.bg);
    // Hovering a changeable badge multiplies the background alpha by 1.6, capped at 1; alpha 0.5
    // becomes 0.8.
    if (underMouse() && changeable())
        bg.setAlphaF(std::min(1.0, bg.alphaF() * 1.6));

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased edge inside the widget. A radius of half the
    // height gives fully round ends.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);

    const QFont font = badgeFont(this->font(), m);
    const QFontMetrics fm(font);
    p.setFont(font);
    int x = m.padding;
    const QString icon = statusIcon(m_props.status);
    if (icon.isEmpty()) {
        p.setBrush(fg);
        p.drawEllipse(QRectF(x, (height() - m.dot) / 2.0, m.dot, m.dot));
        x += m.dot;
    } else {
        p.setPen(fg);
        p.drawText(QRect(x, 0, fm.horizontalAdvance(icon), height()), Qt::AlignVCenter, icon);
        x += fm.horizontalAdvance(icon);
    }
    x += m.gap;
    p.setPen(fg);
    const int chevron = hasChevron() ? m.gap + fm.horizontalAdvance(CHEVRON) : 0;
    // The label gets what is left after the left part, the right padding and the chevron's
    // reserve, never less than zero. It is elided with an ellipsis when the badge is narrower than
    // its size hint.
    const int room = std::max(0, width() - x - m.padding - chevron);
    p.drawText(QRect(x, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(m_content.label, Qt::ElideRight, room));
    if (hasChevron())
        p.drawText(QRect(width() - m.padding - fm.horizontalAdvance(CHEVRON), 0, fm.horizontalAdvance(CHEVRON), height()),
            Qt::AlignVCenter, CHEVRON);
}

void StatusBadge::changeEvent(QEvent* event)
{
    // The style sheet may give the badge another font once polished.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void StatusBadge::mousePressEvent(QMouseEvent* event)
{
    // An ignored press propagates to the parent, such as a card, so a badge that cannot be changed
    // lets the click through.
    if (!changeable() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
}

void StatusBadge::mouseReleaseEvent(QMouseEvent* event)
{
    if (!changeable() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // A release after dragging off the badge is still accepted but does nothing.
    if (!rect().contains(event->position().toPoint()))
        return;
    if (m_menu)
        closeMenu();
    else
        openMenu();
}

void StatusBadge::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A quick second click is one more toggle, and never the card's
    // double click (which opens the project).
    if (!changeable()) {
        event->ignore();
        return;
    }
    event->accept();
}

void StatusBadge::openMenu()
{
    // At most one menu at a time, and none for a badge that cannot be changed.
    if (m_menu || !changeable())
        return;
    // The events come from m_content, so only published statuses list them.
    QFrame* menu = makeStatusMenu(m_props.status, m_content.events, devicePixelRatioF(),
        [this](ProjectStatus status) { choose(status); });
    m_menu = menu;
    OverlayHost::of(this)->open(menu, {layers::Z_DROPDOWN, false, false, this});
    placeMenu();
    m_outside->setActive(true);
}

void StatusBadge::placeMenu()
{
    if (!m_menu)
        return;
    QWidget* host = m_menu->parentWidget();
    m_menu->adjustSize();
    QSize size = m_menu->sizeHint();
    size.setWidth(std::max(size.width(), MENU_MIN_WIDTH));
    // The menu goes 4 px below the badge's bottom-left corner, mapped through the window into the
    // host's coordinates.
    QPoint at = mapTo(window(), QPoint(0, height() + 4));
    if (host) {
        at = host->mapFrom(window(), at);
        // Kept inside the window; above the badge when there is no room under it.
        if (at.x() + size.width() > host->width())
            at.setX(std::max(0, host->width() - size.width()));
        // For example, with a host 800 px wide and a 130 px menu at x 720, x becomes 670. When the
        // menu would overflow the bottom, it goes 4 px above the badge's top, clamped to 0.
        if (at.y() + size.height() > host->height())
            at.setY(std::max(0, host->mapFrom(window(), mapTo(window(), QPoint(0, 0))).y() - 4 - size.height()));
    }
    m_menu->setGeometry(QRect(at, size));
    m_menu->raise();
}

void StatusBadge::closeMenu()
{
    m_outside->setActive(false);
    if (m_menu) {
        QFrame* menu = m_menu;
        // The pointer is cleared before hiding, so isMenuOpen is false at once. deleteLater defers
        // deletion until the current event is done, including the option's own click.
        m_menu = nullptr;
        menu->hide();
        menu->deleteLater();
    }
}

void StatusBadge::choose(ProjectStatus status)
{
    closeMenu();
    // Choosing the current status only closes the menu.
    if (status == m_props.status)
        return;
    if (!isPublished(m_props.status)) {
        if (m_props.onStatusChange)
            m_props.onStatusChange(status);
        return;
    }
    // While a confirmation is waiting, further choices are dropped.
    if (m_confirm)
        return;
    // Both callbacks check that the badge still exists and still holds a confirmation. Each
    // dismisses it and clears m_confirm, so a later change can ask again.
    QPointer<StatusBadge> self(this);
    auto* confirm = new StatusConfirm(
        [self, status] {
            if (!self || !self->m_confirm)
                return;
            self->m_confirm->dismiss();
            self->m_confirm = nullptr;
            if (self->m_props.onStatusChange)
                self->m_props.onStatusChange(status);
        },
        [self] {
            if (!self || !self->m_confirm)
                return;
            self->m_confirm->dismiss();
            self->m_confirm = nullptr;
        });
    m_confirm = confirm;
    confirm->openOver(this);
}

} // namespace vellumo

#include "moc_StatusBadge.cpp"
