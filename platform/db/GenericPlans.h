#pragma once

#include <QString>

namespace platform::db
{

class Connection;

// While it lives, inside the calling thread's transaction, statements run with the plan the session
// keeps for each of them from its first execution on. PostgreSQL otherwise plans a statement anew
// for each of its first executions in a session, weighing the values; for a statement whose best
// plan does not depend on them and whose planning costs more than its run (the box's order search),
// every new session, after a server restart every station at once, pays that for nothing.
class GenericPlans
{
public:
    explicit GenericPlans(Connection& connection);
    explicit GenericPlans(const QString& aliasName = QStringLiteral("Data_Base"));
    ~GenericPlans();
    GenericPlans(const GenericPlans&) = delete;
    GenericPlans& operator=(const GenericPlans&) = delete;

private:
    Connection& connection_;
    const int failuresBefore_;
};

} // namespace platform::db
