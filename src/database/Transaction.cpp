#include "database/Transaction.h"

#include "database/Database.h"

#include <QDebug>

#include <atomic>

namespace vellumo {

namespace {

QString nextSavepointName()
{
    static std::atomic<quint64> counter { 0 };
    return QStringLiteral("vellumo_tx_%1").arg(++counter);
}

} // namespace

// A savepoint outside any transaction opens one (deferred), and inside
// one it nests, so callers compose without knowing who began first.
Transaction::Transaction(Database& db)
    : m_db(db)
    , m_name(nextSavepointName())
{
    m_db.exec(QStringLiteral("SAVEPOINT ") + m_name);
    m_active = true;
}

Transaction::~Transaction()
{
    if (!m_active)
        return;
    try {
        rollback();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Vellumo] annulation de transaction impossible :" << e.what();
    }
}

void Transaction::commit()
{
    if (!m_active)
        return;
    m_db.exec(QStringLiteral("RELEASE ") + m_name);
    m_active = false;
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    m_db.exec(QStringLiteral("ROLLBACK TO ") + m_name);
    m_db.exec(QStringLiteral("RELEASE ") + m_name);
}

} // namespace vellumo
