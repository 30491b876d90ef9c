#include "platform/db/DbError.h"

namespace platform::db
{

DbError::DbError(const QString& message, const QString& sqlState)
    : std::runtime_error(message.toStdString())
    , message_(message)
    , sqlState_(sqlState)
{
}

} // namespace platform::db
