#include "platform/db/SqliteHostRoutines.h"

namespace platform::db {

void registerHostRoutines(sqlite3*) {}

} // namespace platform::db
