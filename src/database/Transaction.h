#pragma once

#include <QString>

namespace vellumo {

class Database;

// A transaction for the life of the object: rolled back on destruction
// unless commit() was called, so an exception leaves no half-written rows.
// Transactions nest (an inner one is a savepoint of the outer one).
//   Transaction tx(db);
//   db.exec(…); db.exec(…);
//   tx.commit();
class Transaction
{
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    void rollback();
    bool isActive() const { return m_active; }

private:
    Database& m_db;
    QString m_name;
    bool m_active = false;
};

} // namespace vellumo
