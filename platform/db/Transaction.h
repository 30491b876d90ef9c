#pragma once

#include "platform/db/Connection.h"

#include <QString>

namespace platform::db
{

// One unit of work that commits together or not at all: begins on construction and rolls back
// on destruction unless commit() ran, so an exception leaving the scope undoes everything.
class Transaction
{
public:
    explicit Transaction(Connection& connection);
    // The connection behind a database alias.
    explicit Transaction(const QString& aliasName = QStringLiteral("Data_Base"));
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    // The unit's last statements and its commit in one round trip where the backend can (see
    // Connection::commitWith); their results, in order.
    QVector<ResultSet> commitWith(const QVector<Connection::Statement>& statements);
    void rollback();
    bool isOpen() const { return open_; } // neither committed nor rolled back yet
    Connection& connection() const { return connection_; }

private:
    Connection& connection_;
    bool open_ = true;
};

} // namespace platform::db
