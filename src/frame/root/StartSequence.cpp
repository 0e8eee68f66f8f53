/*
 * Collects named start-up steps and runs them once, in the order they were added, recording each
 * name in the trace and to the listener before its work runs. A step that throws is logged and the
 * next one still runs. A step with no work is only recorded, and emptyPlaces lists such steps.
 */
#include "frame/root/StartSequence.h"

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
    if (m_ran)
        return;
    m_ran = true;
    for (const Step& step : m_steps) {
        record(step.name);
        if (!step.work)
            continue;
        try {
            step.work();
        } catch (const std::exception& e) {
            qCritical().noquote() << "[Vellumo] Étape de démarrage en échec :" << step.name << ":"
                                  << QString::fromUtf8(e.what());
        } catch (...) {
            qCritical().noquote() << "[Vellumo] Étape de démarrage en échec :" << step.name;
        }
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
