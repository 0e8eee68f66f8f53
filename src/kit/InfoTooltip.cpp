/*
 * Shows help text in a bubble under a small "i" button. The bubble is built on first need on the
 * window's overlay host. It shows while any of four flags holds: open after a click, pointer over
 * the button, pointer over the bubble, or focus on the button. Every change to these flags goes
 * through updateBubble, which hides the bubble or places, shows and animates it. The widget
 * filters the button's focus events and the bubble's hover events, and, only while open, the whole
 * application's key presses so that Escape closes it.
 */
#include "kit/InfoTooltip.h"

#include "kit/ClickOutside.h"
#include "kit/I18n.h"
#include "kit/OverlayHost.h"
#include "kit/Theme.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vellumo {

namespace {

// The arrow's height, reserved above the bubble's rounded body both in its layout margin and when
// painting.
constexpr int kArrow = 6;
// Duration of both the fade and the slide that run together when the bubble appears.
constexpr int kFadeMs = 140;
// Pixels the bubble travels downward while appearing.
constexpr int kSlide = 4;

// The bubble, drawn with an arrow pointing at the button.
class Bubble : public QWidget
{
public:
    explicit Bubble(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("info-tooltip-bubble"));
        setProperty("role", QStringLiteral("tooltip"));
        setAttribute(Qt::WA_TranslucentBackground);
        auto* layout = new QVBoxLayout(this);
        // The top margin adds kArrow because the arrow is painted in the strip above the body, not
        // over the text.
        layout->setContentsMargins(12, 8 + kArrow, 12, 8);
        text = new QLabel(this);
        text->setObjectName(QStringLiteral("info-tooltip-text"));
        text->setWordWrap(true);
        layout->addWidget(text);
    }

    // The arrow tip's x in bubble coordinates, set by placeBubble; painting clamps it 12 px inside
    // each edge, e.g. width 220 and arrowX 3 draws the tip at 12, clear of the rounded corner.
    int arrowX = 0;
    QLabel* text = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half-pixel insets keep the 1 px outline on pixel centres, and the body starts kArrow
        // below the top.
        const QRectF body = QRectF(rect()).adjusted(0.5, kArrow + 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(body, 8, 8);
        QPainterPath arrow;
        const double x = std::clamp<double>(arrowX, 12, width() - 12);
        arrow.moveTo(x - kArrow, body.top() + 1);
        arrow.lineTo(x, 0.5);
        arrow.lineTo(x + kArrow, body.top() + 1);
        arrow.closeSubpath();
        // Uniting arrow and body gives one outline, with no border stroke drawn across the arrow's
        // base.
        path = path.united(arrow);
        p.setPen(QPen(Theme::color(QStringLiteral("--border-hover")), 1));
        p.setBrush(Theme::color(QStringLiteral("--bg-card")));
        p.drawPath(path);
    }
};

bool reducedMotion()
{
    // Counts as reduced motion only when both tooltip effects are disabled; either one alone keeps
    // the animation.
    return !QApplication::isEffectEnabled(Qt::UI_AnimateTooltip) && !QApplication::isEffectEnabled(Qt::UI_FadeTooltip);
}

} // namespace

InfoTooltip::InfoTooltip(Tr text, Tr label, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
{
    setObjectName(QStringLiteral("info-tooltip"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton(QStringLiteral("i"), this);
    m_button->setObjectName(QStringLiteral("info-tooltip-btn"));
    m_button->setFixedSize(15, 15);
    m_button->setAutoDefault(false);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setProperty("expanded", false);
    m_button->installEventFilter(this);
    I18n::bindAccessibleName(m_button, std::move(label));
    layout->addWidget(m_button);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    connect(m_button, &QPushButton::clicked, this, [this] { setOpen(!m_open); });
    // The outside-click watcher closes the bubble; setOpen turns it on only while the bubble is
    // open.
    m_outside = new ClickOutside(this, [this] { setOpen(false); });
}

InfoTooltip::~InfoTooltip()
{
    // The bubble's parent is the overlay host, not this widget, so it is deleted here; the
    // QPointer is null if the host already deleted it.
    delete m_bubble.data();
}

QWidget* InfoTooltip::bubble() const
{
    return m_bubble;
}

bool InfoTooltip::isBubbleShown() const
{
    return m_bubble && !m_bubble->isHidden();
}

void InfoTooltip::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    m_button->setProperty("expanded", open);
    m_outside->setActive(open);
    // The application-wide filter exists only to catch Escape anywhere, so it is installed just
    // while open.
    if (open)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    updateBubble();
}

QWidget* InfoTooltip::ensureBubble()
{
    if (m_bubble)
        return m_bubble;
    // The overlay host draws the bubble above the page at this widget's layer, so neighbouring
    // widgets do not clip it.
    OverlayHost* host = OverlayHost::of(this);
    auto* bubble = new Bubble(host);
    m_bubbleText = bubble->text;
    I18n::bindText(m_bubbleText, m_text);
    // A language change alters the text's height, so a visible bubble is placed again.
    I18n::bind(bubble, [this] {
        if (isBubbleShown())
            placeBubble();
    });
    bubble->installEventFilter(this);
    bubble->hide();
    m_bubble = bubble;
    host->open(bubble, {host->layerOf(this), false, false, this});
    // Hidden again after opening on the host, so only updateBubble decides when it shows.
    bubble->hide();
    return bubble;
}

void InfoTooltip::updateBubble()
{
    const bool want = m_open || m_hovered || m_bubbleHovered || m_focused;
    if (!want) {
        if (m_bubble)
            m_bubble->hide();
        return;
    }
    // Already visible: further hover or focus events must not restart the entry animation.
    if (isBubbleShown())
        return;
    QWidget* bubble = ensureBubble();
    placeBubble();
    bubble->show();
    if (reducedMotion())
        return;
    auto* effect = new QGraphicsOpacityEffect(bubble);
    bubble->setGraphicsEffect(effect);
    auto* group = new QParallelAnimationGroup(bubble);
    auto* fade = new QPropertyAnimation(effect, "opacity", group);
    fade->setDuration(kFadeMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    auto* slide = new QPropertyAnimation(bubble, "pos", group);
    slide->setDuration(kFadeMs);
    slide->setStartValue(bubble->pos() - QPoint(0, kSlide));
    slide->setEndValue(bubble->pos());
    QPointer<QWidget> guard(bubble);
    // Removing the opacity effect after the fade leaves the bubble painted normally; the guard
    // skips this if the bubble was deleted first.
    connect(group, &QAbstractAnimation::finished, bubble, [guard] {
        if (guard)
            guard->setGraphicsEffect(nullptr);
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void InfoTooltip::placeBubble()
{
    auto* bubble = static_cast<Bubble*>(m_bubble.data());
    QWidget* host = bubble->parentWidget();
    // Capped at 60% of the host's width: a 300 px host gives 180, a 500 px host gives 220.
    const int width = std::min(BUBBLE_WIDTH, static_cast<int>(std::floor(host->width() * 0.6)));
    const int height = bubble->hasHeightForWidth() ? bubble->heightForWidth(width) : bubble->sizeHint().height();
    // The arrow tip lands GAP below the button's bottom centre; subtracting kArrow moves the
    // bubble's top edge up to the tip.
    const QPoint below = m_button->mapTo(window(), QPoint(m_button->width() / 2, m_button->height() + GAP - kArrow));
    const QPoint anchor = host->mapFrom(window(), below);
    // Centred on the button, kept inside the window.
    const int x = std::clamp(anchor.x() - width / 2, 4, std::max(4, host->width() - width - 4));
    // Example: host 400 wide, width 220, anchor x 390 gives x = 176 and arrowX = 214, which
    // painting clamps to 208.
    bubble->arrowX = anchor.x() - x;
    bubble->setGeometry(x, anchor.y(), width, height);
    bubble->update();
}

void InfoTooltip::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    updateBubble();
}

void InfoTooltip::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    updateBubble();
}

bool InfoTooltip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_button) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            m_focused = event->type() == QEvent::FocusIn;
            updateBubble();
        }
    } else if (watched == m_bubble.data()) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            m_bubbleHovered = event->type() == QEvent::Enter;
            updateBubble();
        }
    } else if (m_open && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && qobject_cast<QWidget*>(watched)) {
        // Escape while open closes the bubble; only key presses delivered to widgets count.
        setOpen(false);
    }
    // Events are never consumed here; the watched objects still receive them.
    return QWidget::eventFilter(watched, event);
}

} // namespace vellumo

#include "moc_InfoTooltip.cpp"
