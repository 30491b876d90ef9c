/*
 * Sorts database failures by their SQLSTATE, so that callers can tell a lost session or a clash
 * with other sessions from an error of the statement itself.
 */
#include "platform/db/DbError.h"

namespace platform::db
{

DbError::DbError(const QString& message, const QString& sqlState)
    : std::runtime_error(message.toStdString())
    , message_(message)
    , sqlState_(sqlState)
{
}

bool DbError::connectionLost() const
{
    // Class 08 is matched by its prefix, so 08001 and 08006 both count; an empty state matches
    // nothing.
    return sqlState_.startsWith(QLatin1String("08")) || sqlState_ == QLatin1String("57P01")
        || sqlState_ == QLatin1String("57P02") || sqlState_ == QLatin1String("57P03");
}

bool DbError::transientState(const QString& sqlState)
{
    // statement timeout, lock not available (SQLite's busy and locked too), deadlock, serialization
    for (const char* state : { "57014", "55P03", "40P01", "40001" })
        if (sqlState == QLatin1String(state))
            return true;
    return false;
}

bool DbError::endsUnit(const std::exception& e)
{
    const auto* db = dynamic_cast<const DbError*>(&e);
    return db && (db->connectionLost() || db->transient());
}

} // namespace platform::db
