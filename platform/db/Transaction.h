#pragma once

#include <QString>

namespace platform::db
{

class Connection;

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
    void rollback();

private:
    Connection& connection_;
    bool open_ = true;
};

} // namespace platform::db
