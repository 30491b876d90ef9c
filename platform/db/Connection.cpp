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

ResultSet Connection::executeForSession(const QString& sql, const ParamValues& params)
{
    ResultSet result = execute(sql, params);
    std::lock_guard lock(sessionMutex_);
    for (SessionStatement& s : session_) {
        if (s.sql == sql) {
            s.params = params;
            return result;
        }
    }
    session_.append({ sql, params });
    return result;
}

QVector<Connection::SessionStatement> Connection::sessionStatements() const
{
    std::lock_guard lock(sessionMutex_);
    return session_;
}

} // namespace platform::db
