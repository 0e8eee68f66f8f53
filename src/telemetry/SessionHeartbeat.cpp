/*
 * Measures how long the user is actually at the program during a session. demarrer resets the
 * counters and starts listening to the activity source. Each activity change or timer tick adds
 * the time since the last mark, but only when the previous state was active. beat records a
 * heartbeat only when that total has grown. terminerSession records the end once and returns the
 * caller's flush.
 */
#include "telemetry/SessionHeartbeat.h"

#include "telemetry/Telemetry.h"
#include "telemetry/Waiters.h"

#include <QElapsedTimer>

namespace vellumo {

namespace {

qint64 monotonicNow()
{
    // One clock for the whole process, started on first use; only differences between readings are
    // ever used.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

SessionHeartbeat::SessionHeartbeat(SessionActivity* activity, Flush flush, QObject* parent)
    : QObject(parent)
    , m_activity(activity)
    , m_flush(std::move(flush))
    , m_clock(monotonicNow)
{
    m_timer.setInterval(HEARTBEAT_MS);
    connect(&m_timer, &QTimer::timeout, this, &SessionHeartbeat::beat);
}

void SessionHeartbeat::demarrer()
{
    if (m_timer.isActive())
        return;
    m_start = m_mark = m_clock();
    m_activeMs = 0;
    m_reported = 0;
    m_started = true;
    m_ended = false;
    m_active = m_activity && m_activity->isActive();
    if (m_activity) {
        // Accounting at each change splits time exactly where activity toggles, instead of
        // guessing at the next tick.
        m_changed = connect(m_activity, &SessionActivity::changed, this, &SessionHeartbeat::account);
        m_hidden = connect(m_activity, &SessionActivity::hiddenForGood, this, [this] { terminerSession(); });
    }
    m_timer.start();
}

void SessionHeartbeat::arreter()
{
    m_timer.stop();
    disconnect(m_changed);
    disconnect(m_hidden);
}

void SessionHeartbeat::account()
{
    const qint64 now = m_clock();
    if (m_active)
        m_activeMs += now - m_mark;
    m_mark = now;
    m_active = m_activity && m_activity->isActive();
}

void SessionHeartbeat::beat()
{
    account();
    // A window left inactive for a whole interval keeps m_activeMs equal to m_reported, so no
    // heartbeat is recorded for it.
    if (m_activeMs > m_reported) {
        m_reported = m_activeMs;
        trackEvent(QStringLiteral("session.heartbeat"), Json{{"active_ms", m_activeMs}});
    }
}

QFuture<void> SessionHeartbeat::terminerSession()
{
    // m_started stays true after arreter, so the end can still be recorded once the timer has
    // stopped.
    if (!m_started || m_ended)
        return Waiters<void>::ready();
    m_ended = true;
    account();
    trackEvent(QStringLiteral("session.end"), Json{{"duration_ms", m_clock() - m_start}, {"active_ms", m_activeMs}});
    return m_flush ? m_flush() : Waiters<void>::ready();
}

} // namespace vellumo

#include "moc_SessionHeartbeat.cpp"
