/*
 * Collects the two start-up facts, keeping the first usable value of each. Each waiter is answered
 * when both facts are known, or when its own time limit runs out, whichever comes first.
 */
#include "telemetry/StartupFacts.h"
#include "core/Futures.h"

#include <QTimer>

namespace vellumo {

StartupFacts::StartupFacts(QObject* parent)
    : QObject(parent)
{
}

std::optional<QString> StartupFacts::updateCode(const QString& motif)
{
    if (motif == QLatin1String("ok"))
        return QStringLiteral("ok");
    if (motif == QLatin1String("aucune-maj"))
        return QStringLiteral("none");
    if (motif == QLatin1String("echec"))
        return QStringLiteral("error");
    return std::nullopt;
}

void StartupFacts::setUpdateCheckResult(const QString& motif)
{
    // Once a motif has mapped to a code, later results are ignored. An unmapped motif leaves room
    // for a later one.
    if (m_updateKnown)
        return;
    const std::optional<QString> code = updateCode(motif);
    if (!code)
        return;
    m_facts.updateCheck = *code;
    m_updateKnown = true;
    answerIfComplete();
}

void StartupFacts::setReindexRepaired(int count)
{
    // Tested with has_value, so a first count of 0 also counts as known and blocks later counts.
    if (m_facts.reindexRepaired)
        return;
    m_facts.reindexRepaired = count;
    answerIfComplete();
}

bool StartupFacts::complete() const
{
    return m_updateKnown && m_facts.reindexRepaired.has_value();
}

void StartupFacts::answerIfComplete()
{
    if (complete())
        m_waiters.finish(m_facts);
}

QFuture<FaitsDemarrage> StartupFacts::attendre(int limitMs)
{
    if (complete())
        return Waiters<FaitsDemarrage>::ready(m_facts);
    // Each wait has its own limit: a later, shorter wait must not end an
    // earlier one, so each keeps its own promise.
    auto waiter = std::make_shared<Waiters<FaitsDemarrage>>();
    QFuture<FaitsDemarrage> future = waiter->add();
    // The shared list is finished once both facts arrive; the lambda forwards that to this wait's
    // own promise.
    whenSettled(
        m_waiters.add(), this, "faits du démarrage", [waiter](const FaitsDemarrage& facts) { waiter->finish(facts); },
        [](const std::exception_ptr&) {});
    // A negative limit is clamped to zero. The wait then ends on the next event-loop pass with the
    // facts as they stand, for example updateCheck still "unknown".
    QTimer::singleShot(std::max(0, limitMs), this, [this, waiter] { waiter->finish(m_facts); });
    return future;
}

} // namespace vellumo

#include "moc_StartupFacts.cpp"
