/*
 * Keeps named steps in the order they were added and runs the table at most once, either all in
 * one go or split so that the later steps each run in a queued event-loop turn of their own. Every
 * step, empty or not, is recorded in the trace and passed to the listener before its work runs. A
 * thrown exception is logged and swallowed.
 */
#include "application/root/StartSequence.h"

#include <QDebug>

#include <exception>

namespace vellumo {

void StartSequence::add(const QString& name, std::function<void()> work)
{
    m_steps.push_back(Step{name, std::move(work)});
}

void StartSequence::record(const QString& name)
{
    m_trace << name;
    if (m_listener)
        m_listener(name);
}

void StartSequence::run()
{
    // Both overloads set the same flag, so a second call of either does nothing.
    if (m_ran)
        return;
    m_ran = true;
    for (const Step& step : m_steps)
        runStep(step);
}

void StartSequence::run(QObject* context, const QString& lastOfFirstTurn)
{
    if (m_ran)
        return;
    m_ran = true;
    std::size_t next = 0;
    while (next < m_steps.size()) {
        const Step& step = m_steps[next++];
        runStep(step);
        // The named step still runs in this turn. If no step has that name, every step runs here
        // and runOneATurn returns at once.
        if (step.name == lastOfFirstTurn)
            break;
    }
    runOneATurn(context, next);
}

void StartSequence::runOneATurn(QObject* context, std::size_t next)
{
    if (next >= m_steps.size())
        return;
    QMetaObject::invokeMethod(
        context,
        [this, context, next] {
            runStep(m_steps[next]);
            runOneATurn(context, next + 1);
        },
        Qt::QueuedConnection);
}

void StartSequence::runStep(const Step& step)
{
    // Recorded before the work, so a step that throws still shows in the trace.
    record(step.name);
    if (!step.work)
        return;
    try {
        step.work();
    } catch (const std::exception& e) {
        qCritical().noquote() << "[Vellumo] Étape de démarrage en échec :" << step.name << ":"
                              << QString::fromUtf8(e.what());
    } catch (...) {
        qCritical().noquote() << "[Vellumo] Étape de démarrage en échec :" << step.name;
    }
}

QStringList StartSequence::emptyPlaces() const
{
    QStringList names;
    for (const Step& step : m_steps) {
        if (!step.work)
            names << step.name;
    }
    return names;
}

} // namespace vellumo
