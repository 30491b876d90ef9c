#include "platform/db/Transaction.h"

#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"

namespace platform::db
{

namespace
{
Connection& connectionOf(const QString& aliasName)
{
    Database* database = Database::find(aliasName);
    if (!database)
        throw DbError(QStringLiteral("Database alias not found: ") + aliasName);
    return database->connection();
}
} // namespace

Transaction::Transaction(Connection& connection)
    : connection_(connection)
{
    connection_.begin();
}

Transaction::Transaction(const QString& aliasName)
    : Transaction(connectionOf(aliasName))
{
}

Transaction::~Transaction()
{
    if (open_)
        connection_.rollback();
}

void Transaction::commit()
{
    open_ = false;
    connection_.commit();
}

void Transaction::rollback()
{
    if (!open_)
        return;
    open_ = false;
    connection_.rollback();
}

void Transaction::planOnce()
{
    connection_.planOnceInTransaction();
}

} // namespace platform::db
