/*
 * Defines the logging category under which the database code writes its messages.
 */
#include "platform/db/DbLog.h"

namespace platform::db
{
Q_LOGGING_CATEGORY(lcDb, "kavro.db")
}
