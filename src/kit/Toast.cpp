/*
 * Builds one toast frame: a plain-text, word-wrapped message, an optional close button and an
 * optional row of action buttons. A single-shot timer calls onDismiss when the duration runs out.
 * The toast is created inside the layer that ToastLayer::of returns and then registers with that
 * layer. Ending it takes two steps: dismissed() only stops the timer and calls onDismiss, while
 * dismiss() hides the toast and schedules its deletion.
 */
#include "kit/Toast.h"

#include "kit/I18n.h"
#include "kit/ToastLayer.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace vellumo {

Toast::Toast(QWidget* owner, ToastProps props)
    : QFrame(ToastLayer::of(owner))
    , m_props(std::move(props))
{
    setObjectName(QStringLiteral("app-toast"));
    setProperty("role", QStringLiteral("status"));
    setAttribute(Qt::WA_StyledBackground);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    // The timeout, like the close button, only reaches onDismiss; the toast stays alive until the
    // caller dismisses it.
    connect(&m_timer, &QTimer::timeout, this, &Toast::dismissed);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 12, 12);
    outer->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("app-toast-message"));
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    row->addWidget(m_message, 1);
    if (m_props.closeLabel) {
        m_close = new QPushButton(QStringLiteral("✕"), this);
        m_close->setObjectName(QStringLiteral("app-toast-close"));
        m_close->setAutoDefault(false);
        m_close->setCursor(Qt::PointingHandCursor);
        I18n::bindAccessibleName(m_close, *m_props.closeLabel);
        I18n::bindToolTip(m_close, *m_props.closeLabel);
        connect(m_close, &QPushButton::clicked, this, &Toast::dismissed);
        row->addWidget(m_close, 0, Qt::AlignTop);
    }
    outer->addLayout(row);
    if (!m_props.actions.empty()) {
        m_actionRow = new QBoxLayout(QBoxLayout::LeftToRight);
        m_actionRow->setSpacing(8);
        for (const ToastAction& action : m_props.actions) {
            auto* button = new QPushButton(this);
            button->setObjectName(QStringLiteral("app-toast-action"));
            button->setAutoDefault(false);
            button->setCursor(Qt::PointingHandCursor);
            I18n::bindText(button, action.label);
            // The lambda holds its own copy of the callback, taken from the props when the toast
            // is built.
            auto onClick = action.onClick;
            connect(button, &QPushButton::clicked, this, [onClick] {
                if (onClick)
                    onClick();
            });
            m_actionRow->addWidget(button);
            m_actions << button;
        }
        m_actionRow->addStretch(1);
        outer->addLayout(m_actionRow);
    }

    // The message follows the language; a text change restarts the count.
    I18n::bind(m_message, [this] {
        const QString text = m_props.message.text();
        m_message->setText(text);
        m_shownText = text;
    });
    // This starts the first count; a duration of 0 or less leaves the toast up until it is
    // dismissed.
    restartCount();

    // addToast shows the toast and lays the layer out again.
    if (auto* layer = qobject_cast<ToastLayer*>(parentWidget()))
        layer->addToast(this);
    if (owner) {
        QPointer<Toast> guard(this);
        // The guard skips a toast already deleted, and deletion waits for the event loop instead
        // of happening during the owner's destruction.
        connect(owner, &QObject::destroyed, this, [guard] {
            if (guard)
                guard->deleteLater();
        });
    }
}

void Toast::setMessage(Tr message)
{
    m_props.message = std::move(message);
    const QString text = m_props.message.text();
    m_message->setText(text);
    // Setting the same text again, for example after re-applying the same language, leaves the
    // running count alone.
    if (text != m_shownText) {
        m_shownText = text;
        restartCount();
    }
}

void Toast::setDuration(int milliseconds)
{
    // A new duration starts a fresh count instead of shortening the time left: going from 6000 to
    // 3000 gives a full 3000 ms from now.
    if (milliseconds == m_props.duration)
        return;
    m_props.duration = milliseconds;
    restartCount();
}

void Toast::setActionsEnabled(bool enabled)
{
    for (QPushButton* b : m_actions)
        b->setEnabled(enabled);
}

void Toast::dismiss()
{
    m_timer.stop();
    hide();
    deleteLater();
}

QString Toast::messageText() const
{
    return m_message->text();
}

int Toast::preferredWidth() const
{
    const QMargins m = layout()->contentsMargins();
    // This is the message laid out on one line, plus 2 px of slack. For example, a 300 px message
    // with a 24 px close button, 12 px spacing and margins of 16 and 12 gives 302 + 38 + 28 = 368.
    int width = m_message->fontMetrics().horizontalAdvance(m_message->text()) + 2;
    if (m_close)
        width += layout()->spacing() + m_close->sizeHint().width() + 2;
    if (m_actionRow)
        width = std::max(width, m_actionRow->sizeHint().width());
    return width + m.left() + m.right();
}

void Toast::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    if (!m_actionRow)
        return;
    // Actions that do not fit side by side go one under the other.
    int needed = 0;
    for (QPushButton* b : m_actions)
        needed += b->sizeHint().width() + m_actionRow->spacing();
    const QMargins m = layout()->contentsMargins();
    const auto direction = needed > width() - m.left() - m.right() ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (m_actionRow->direction() != direction)
        m_actionRow->setDirection(direction);
}

void Toast::restartCount()
{
    // Stopping first means a restart never leaves the old count running alongside the new one.
    m_timer.stop();
    if (m_props.duration > 0)
        m_timer.start(m_props.duration);
}

void Toast::dismissed()
{
    m_timer.stop();
    if (m_props.onDismiss)
        m_props.onDismiss();
}

} // namespace vellumo

#include "moc_Toast.cpp"
