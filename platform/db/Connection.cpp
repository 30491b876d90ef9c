#include "platform/db/Connection.h"

#include "platform/db/PgConnection.h"
#include "platform/db/SqliteConnection.h"

namespace platform::db
{

std::unique_ptr<Connection> Connection::open(const QString& target)
{
    if (target.startsWith(QLatin1String("postgresql://")) || target.startsWith(QLatin1String("postgres://")))
        return std::make_unique<PgConnection>(target);
    return std::make_unique<SqliteConnection>(target);
}

} // namespace platform::db
