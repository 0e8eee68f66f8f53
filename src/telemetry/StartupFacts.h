#pragma once

#include "telemetry/Waiters.h"

#include <QObject>
#include <QString>

#include <optional>

namespace vellumo {

// What "session.start" tells of the start-up.
struct FaitsDemarrage
{
    QString updateCheck = QStringLiteral("unknown"); // "ok", "none", "error" or "unknown"
    std::optional<int> reindexRepaired;              // null when unknown
};

// The two start-up facts other parts of the program report: the update
// check's outcome and the count the start-up re-indexing repaired. The first
// value of each is kept. Lives on the interface thread.
class StartupFacts : public QObject
{
    Q_OBJECT
public:
    static constexpr int STARTUP_FACTS_TIMEOUT_MS = 8000;

    explicit StartupFacts(QObject* parent = nullptr);

    // The update check's motif: "ok" → "ok", "aucune-maj" → "none",
    // "echec" → "error"; any other leaves the fact unknown.
    void setUpdateCheckResult(const QString& motif);
    void setReindexRepaired(int count);

    // The facts as soon as both are known, or as they are after `limitMs`.
    QFuture<FaitsDemarrage> attendre(int limitMs = STARTUP_FACTS_TIMEOUT_MS);

    const FaitsDemarrage& current() const { return m_facts; }

    // The motif's code, or nothing for a motif that tells nothing.
    static std::optional<QString> updateCode(const QString& motif);

private:
    bool complete() const;
    void answerIfComplete();

    FaitsDemarrage m_facts;
    bool m_updateKnown = false;
    Waiters<FaitsDemarrage> m_waiters;
};

} // namespace vellumo
