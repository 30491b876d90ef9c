#pragma once

#include <QString>

namespace platform::db
{

class Connection;

// Lets one step inside the calling thread's transaction fail on its own when its caller handles
// the failure: on PostgreSQL a failed statement would otherwise abort the whole unit. Rolls back
// to where it was set unless released; outside a transaction it does nothing.
class Savepoint
{
public:
    explicit Savepoint(const QString& aliasName = QStringLiteral("Data_Base"));
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    void release();

private:
    Connection* connection_ = nullptr; // none outside a transaction
};

} // namespace platform::db
