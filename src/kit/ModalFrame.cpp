#include "kit/ModalFrame.h"

#include "kit/I18n.h"
#include "kit/OverlayBox.h"
#include "kit/OverlayHost.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace vellumo {

namespace {

constexpr int kWindowMargin = 16;
constexpr int kPadding = 24;
constexpr int kGap = 16;

QPushButton* makeButton(QWidget* parent, const QString& name, const char* variant)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setProperty("variant", QLatin1String(variant));
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

bool isDialogKey(int key)
{
    return key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

ModalFrame::ModalFrame(Options options, QWidget* parent)
    : Backdrop(parent)
    , m_options(std::move(options))
{
    const QString& name = m_options.name;
    setObjectName(name + QStringLiteral("-overlay"));
    setProperty("modalPart", QStringLiteral("overlay"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_box = new OverlayBox(this);
    m_box->setObjectName(name);
    m_box->setProperty("modalPart", QStringLiteral("box"));
    m_box->setProperty("role", QStringLiteral("dialog"));
    m_box->installEventFilter(this);

    auto* layout = new QVBoxLayout(m_box);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(kGap);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    m_icon = new QLabel(m_box);
    m_icon->setObjectName(name + QStringLiteral("-icon"));
    m_icon->setProperty("modalPart", QStringLiteral("icon"));
    m_icon->setTextFormat(Qt::PlainText);
    m_icon->setAccessibleName(QString()); // decoration only
    m_icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_icon->hide();
    header->addWidget(m_icon, 0, Qt::AlignTop);
    m_title = new QLabel(m_box);
    m_title->setObjectName(name + QStringLiteral("-title"));
    m_title->setProperty("modalPart", QStringLiteral("title"));
    m_title->setWordWrap(true);
    header->addWidget(m_title, 1);
    if (m_options.closeButton) {
        m_close = new QPushButton(QStringLiteral("✕"), m_box);
        m_close->setObjectName(name + QStringLiteral("-close"));
        m_close->setProperty("modalPart", QStringLiteral("close"));
        m_close->setAutoDefault(false);
        m_close->setCursor(Qt::PointingHandCursor);
        I18n::bindAccessibleName(m_close, *m_options.closeButton);
        I18n::bindToolTip(m_close, *m_options.closeButton);
        connect(m_close, &QPushButton::clicked, this, [this] {
            if (!m_busy)
                cancelRequested();
        });
        header->addWidget(m_close, 0, Qt::AlignTop);
    }
    layout->addLayout(header);

    m_scroll = new QScrollArea(m_box);
    m_scroll->setProperty("modalPart", QStringLiteral("scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // A Tab stop only while there is something to scroll to.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // Always fixed: placeBox() reads the rest of the box's height from it.
    m_scroll->setFixedHeight(0);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, m_scroll,
        [scroll = m_scroll](int, int max) { scroll->setFocusPolicy(max > 0 ? Qt::StrongFocus : Qt::NoFocus); });
    m_body = new QWidget;
    m_body->setProperty("modalPart", QStringLiteral("body"));
    m_body->setAutoFillBackground(false);
    m_body->installEventFilter(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(8);
    m_scroll->setWidget(m_body);
    layout->addWidget(m_scroll);

    // Busy disables the bar, not each button: a button the dialog disabled
    // for its own reasons stays disabled when the busy state ends.
    m_buttonBar = new QWidget(m_box);
    m_buttonBar->setProperty("modalPart", QStringLiteral("buttons"));
    m_buttonRow = new QHBoxLayout(m_buttonBar);
    m_buttonRow->setContentsMargins(0, 0, 0, 0);
    m_buttonRow->setSpacing(8);
    m_buttonRow->addStretch(1);
    m_buttonBar->hide();
    layout->addWidget(m_buttonBar);

    m_footerLayout = new QVBoxLayout;
    m_footerLayout->setSpacing(8);
    layout->addLayout(m_footerLayout);
}

void ModalFrame::openOver(QWidget* owner)
{
    OverlayHost::of(owner)->open(this, {m_options.layer, true, true, owner});
}

void ModalFrame::dismiss()
{
    hide();
    deleteLater();
}

QWidget* ModalFrame::box() const
{
    return m_box;
}

void ModalFrame::setTitle(Tr title)
{
    I18n::bindText(m_title, title);
    I18n::bindAccessibleName(m_box, std::move(title));
}

void ModalFrame::setIcon(const QString& icon)
{
    m_icon->setText(icon);
    m_icon->setVisible(!icon.isEmpty());
}

QPushButton* ModalFrame::addButton(const char* objectName, Tr label, ButtonVariant variant, std::function<void()> onClick)
{
    QPushButton* button = makeButton(m_buttonBar, QLatin1String(objectName), variant == ButtonVariant::Accent ? "accent" : "ghost");
    I18n::bindText(button, std::move(label));
    m_buttonBar->show();
    // A callback may dismiss the dialog; nothing of the frame is touched after it.
    connect(button, &QPushButton::clicked, this, [this, onClick = std::move(onClick)] {
        if (!m_busy && onClick)
            onClick();
    });
    m_buttonRow->addWidget(button);
    m_buttons << button;
    return button;
}

void ModalFrame::setInitialFocus(QWidget* widget)
{
    m_initialFocus = widget;
}

void ModalFrame::setBusy(bool busy)
{
    m_busy = busy;
    m_buttonBar->setEnabled(!busy);
    if (m_close)
        m_close->setEnabled(!busy);
    m_box->setProperty("busy", busy);
    m_box->style()->unpolish(m_box);
    m_box->style()->polish(m_box);
}

void ModalFrame::relayout()
{
    placeBox();
}

void ModalFrame::recentre()
{
    m_top = -1;
    placeBox();
}

void ModalFrame::backdropClicked()
{
    if (m_options.backdropCancels && !m_busy)
        cancelRequested();
}

bool ModalFrame::event(QEvent* event)
{
    // Claimed before shortcuts are matched: a page shortcut on the same key
    // would otherwise swallow the key press the dialog needs.
    if (event->type() == QEvent::ShortcutOverride && isDialogKey(static_cast<QKeyEvent*>(event)->key())) {
        event->accept();
        return true;
    }
    return Backdrop::event(event);
}

void ModalFrame::keyPressEvent(QKeyEvent* event)
{
    // Escape and Enter stop here whatever the options say: the page under a
    // dialog must never act on them.
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        if (m_options.escapeCancels && !m_busy)
            cancelRequested();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        if (m_options.enterConfirms && !m_busy)
            confirmRequested();
        return;
    default:
        Backdrop::keyPressEvent(event);
    }
}

bool ModalFrame::focusNextPrevChild(bool next)
{
    // Without this the focus would leave for the page behind, and come back
    // to the dialog itself, a stop that shows nothing.
    QWidgetList stops;
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            stops << w;
    }
    if (stops.isEmpty())
        return true;
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    qsizetype to = 0;
    if (at < 0)
        to = next ? 0 : stops.size() - 1;
    else
        to = (at + (next ? 1 : stops.size() - 1)) % stops.size();
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ModalFrame::showEvent(QShowEvent* event)
{
    Backdrop::showEvent(event);
    placeBox();
    if (!m_shownOnce) {
        m_shownOnce = true;
        if (m_initialFocus)
            m_initialFocus->setFocus(Qt::OtherFocusReason);
    }
}

void ModalFrame::resizeEvent(QResizeEvent* event)
{
    Backdrop::resizeEvent(event);
    // Another window size: the box is centred again.
    m_top = -1;
    placeBox();
}

void ModalFrame::hideEvent(QHideEvent* event)
{
    Backdrop::hideEvent(event);
    m_top = -1;
}

bool ModalFrame::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_box || watched == m_body) && event->type() == QEvent::LayoutRequest)
        placeBox();
    return Backdrop::eventFilter(watched, event);
}

int ModalFrame::maxBoxHeight() const
{
    int limit = height() - 2 * kWindowMargin;
    if (m_options.maxHeight > 0)
        limit = std::min(limit, m_options.maxHeight);
    if (m_options.maxHeightRatio > 0)
        limit = std::min(limit, int(height() * m_options.maxHeightRatio));
    // Once open, the box grows downward only: its top edge stays put.
    if (m_top >= 0)
        limit = std::min(limit, height() - kWindowMargin - m_top);
    return std::max(0, limit);
}

void ModalFrame::placeBox()
{
    // Every change made here posts a layout request that comes back to this
    // function: it changes nothing that already stands, or the dialog would
    // lay itself out again and again for as long as it is open.
    if (m_placing)
        return;
    m_placing = true;

    const int width = std::max(0, std::min(m_options.maxWidth, this->width() - 2 * kWindowMargin));
    // The body's width inside the box's border and padding (the border comes
    // from the style sheet, so it is measured rather than assumed).
    QLayout* layout = m_box->layout();
    const QMargins margins = layout->contentsMargins();
    const int border = m_box->width() - m_box->contentsRect().width();
    const int innerWidth = std::max(0, width - border - margins.left() - margins.right());
    const int bodyHeight = std::max(0, m_body->hasHeightForWidth() ? m_body->heightForWidth(innerWidth) : m_body->sizeHint().height());
    // An empty body stays on screen at no height: hidden, it would stop
    // telling the box about what a dialog puts in it next (a step drawn
    // after a wait), and the box would stay shut. Half the gap on each side
    // of it keeps the title as far from the buttons as without it.
    const int spacing = bodyHeight > 0 || m_options.fillHeight ? kGap : kGap / 2;
    if (layout->spacing() != spacing)
        layout->setSpacing(spacing);

    // The scroll area has a fixed height, so the box's height less that
    // height is what the header, buttons and footer take.
    const int scrollNow = m_scroll->maximumHeight();
    const int total = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    const int chrome = total - scrollNow;
    const int natural = chrome + bodyHeight;
    const int limit = maxBoxHeight();
    const bool overflows = natural > limit;
    // A scroll bar shown once, while the content did not fit yet, would take
    // its width for good and make the text wrap into more lines than it has
    // room for: it shows only when the body really is taller than the box.
    const Qt::ScrollBarPolicy policy = overflows ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (m_scroll->verticalScrollBarPolicy() != policy)
        m_scroll->setVerticalScrollBarPolicy(policy);
    const bool full = overflows || m_options.fillHeight;
    const int scrollHeight = full ? std::max(0, limit - chrome) : bodyHeight;
    if (m_scroll->minimumHeight() != scrollHeight || m_scroll->maximumHeight() != scrollHeight)
        m_scroll->setFixedHeight(scrollHeight);
    const int height = full ? limit : natural;

    // The box opens centred; while it stays open its top edge stays where
    // it opened, so that what the user is about to click does not move
    // when the content grows or shrinks.
    int top = m_top;
    if (top < 0) {
        top = std::max(kWindowMargin, (this->height() - height) / 2);
        if (isVisible())
            m_top = top;
    }
    const QRect geometry((this->width() - width) / 2, top, width, height);
    if (m_box->geometry() != geometry)
        m_box->setGeometry(geometry);
    // The box may keep its size while its parts changed (the scroll area's
    // height just above): lay them out now, or they keep the places of a
    // narrower pass.
    layout->activate();
    m_placing = false;
}

} // namespace vellumo

#include "moc_ModalFrame.cpp"
