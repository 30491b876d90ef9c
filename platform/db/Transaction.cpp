/*
 * Ties a borrowed connection's begin, commit and rollback to one flag, open_, which tells the
 * destructor whether a rollback is still due.
 */
#include "platform/db/Transaction.h"

#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"

namespace platform::db
{

Transaction::Transaction(Connection& connection)
    : connection_(connection)
{
    connection_.begin();
}

Transaction::Transaction(const QString& aliasName)
    : Transaction(Database::connectionOf(aliasName))
{
}

Transaction::~Transaction()
{
    if (open_)
        connection_.rollback();
}

void Transaction::commit()
{
    // Cleared before the call, so if commit() throws the destructor does not roll back as well.
    open_ = false;
    connection_.commit();
}

QVector<ResultSet> Transaction::commitWith(const QVector<Connection::Statement>& statements)
{
    open_ = false;
    return connection_.commitWith(statements);
}

void Transaction::rollback()
{
    if (!open_)
        return;
    open_ = false;
    connection_.rollback();
}

} // namespace platform::db
