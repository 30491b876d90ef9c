#include "platform/db/GenericPlans.h"

#include "platform/db/Connection.h"
#include "platform/db/Database.h"

#include <exception>

namespace platform::db
{

GenericPlans::GenericPlans(Connection& connection)
    : connection_(connection)
    , failuresBefore_(std::uncaught_exceptions())
{
    connection_.setGenericPlansInTransaction(true);
}

GenericPlans::GenericPlans(const QString& aliasName)
    : GenericPlans(Database::connectionOf(aliasName))
{
}

GenericPlans::~GenericPlans()
{
    // Left by a failure, the transaction is aborted and its rollback (or its savepoint's) undoes the
    // setting; a reset queued now would fail ahead of that rollback and take it down.
    if (std::uncaught_exceptions() > failuresBefore_)
        return;
    try {
        connection_.setGenericPlansInTransaction(false);
    } catch (...) {
        // The transaction is failing or gone: its end undoes the setting.
    }
}

} // namespace platform::db
