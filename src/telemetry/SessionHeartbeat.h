#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace vellumo {

// Whether the user is at the program: the window active, visible and not
// minimised. The frame gives the real one (the window "main").
class SessionActivity : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isActive() const = 0;

signals:
    // The answer of isActive() may have changed.
    void changed();
    // The program is going away for good (it quits).
    void hiddenForGood();
};

// The session's measure: its start, its active time, a heartbeat every
// HEARTBEAT_MS while the active time grows, and its end. Lives on the
// interface thread; the clock (monotonic milliseconds) and the interval can
// be replaced for tests, which call beat() instead of waiting.
class SessionHeartbeat : public QObject
{
    Q_OBJECT
public:
    static constexpr int HEARTBEAT_MS = 300000;

    using Clock = std::function<qint64()>;
    // Waits for the recorded lines to be stored (flushTelemetry).
    using Flush = std::function<QFuture<void>()>;

    SessionHeartbeat(SessionActivity* activity, Flush flush, QObject* parent = nullptr);

    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setInterval(int ms) { m_timer.setInterval(ms); }

    // demarrerBattementSession: a new session, unless one runs already.
    void demarrer();
    // arreterBattementSession: stops the timer and stops listening.
    void arreter();
    // Once per session: records "session.end" and waits for the lines to be
    // stored. A second call, or a call without a session, does nothing.
    QFuture<void> terminerSession();

    // One tick of the timer: accounts the active time and records
    // "session.heartbeat" when it grew since the last one.
    void beat();

    bool isRunning() const { return m_timer.isActive(); }
    qint64 activeMs() const { return m_activeMs; }

private:
    void account();

    QPointer<SessionActivity> m_activity;
    Flush m_flush;
    Clock m_clock;
    QTimer m_timer;
    QMetaObject::Connection m_changed;
    QMetaObject::Connection m_hidden;
    bool m_started = false;
    bool m_ended = false;
    bool m_active = false;
    qint64 m_start = 0;
    qint64 m_mark = 0;
    qint64 m_activeMs = 0;
    qint64 m_reported = 0;
};

} // namespace vellumo
