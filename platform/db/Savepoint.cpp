/*
 * Sets a savepoint inside a transaction that is already open, gives it up when release() is
 * called, and otherwise undoes the work done since when the object is destroyed.
 */
#include "platform/db/Savepoint.h"

#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/DbLog.h"

namespace platform::db
{

namespace
{
const QString kNome = QStringLiteral("kavro_passo");
}

Savepoint::Savepoint(const QString& aliasName)
{
    Database* database = Database::find(aliasName);
    if (!database || !database->connected() || !database->connection().inTransaction())
        return;
    connection_ = &database->connection();
    connection_->executeDeferred(QStringLiteral("SAVEPOINT ") + kNome);
}

Savepoint::~Savepoint()
{
    if (!connection_)
        return;
    try {
        // ROLLBACK TO undoes the work but leaves the savepoint itself set, so a RELEASE has to
        // follow.
        connection_->execute(QStringLiteral("ROLLBACK TO SAVEPOINT ") + kNome);
        connection_->executeDeferred(QStringLiteral("RELEASE SAVEPOINT ") + kNome);
    } catch (const DbError& e) {
        // The unit is lost anyway (the session went away): its commit will fail.
        qCWarning(lcDb) << "rollback to savepoint failed:" << e.message();
    }
}

void Savepoint::release()
{
    if (!connection_)
        return;
    Connection* c = connection_;
    // Cleared first, so the destructor does nothing more even if the RELEASE throws.
    connection_ = nullptr;
    c->executeDeferred(QStringLiteral("RELEASE SAVEPOINT ") + kNome);
}

} // namespace platform::db
