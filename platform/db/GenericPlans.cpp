#include "platform/db/GenericPlans.h"

#include "platform/db/Connection.h"
#include "platform/db/Database.h"

namespace platform::db
{

GenericPlans::GenericPlans(Connection& connection)
    : connection_(connection)
{
    connection_.setGenericPlansInTransaction(true);
}

GenericPlans::GenericPlans(const QString& aliasName)
    : GenericPlans(Database::connectionOf(aliasName))
{
}

GenericPlans::~GenericPlans()
{
    try {
        connection_.setGenericPlansInTransaction(false);
    } catch (...) {
        // The transaction is failing or gone: its end undoes the setting.
    }
}

} // namespace platform::db
