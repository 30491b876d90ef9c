#pragma once

struct sqlite3;

namespace platform::db
{

// Registers the host database's routines (sequences, sysdate(), db_user(), get_empresa(), ...)
// as SQL functions on a freshly opened SQLite connection. They run inside a statement that holds
// the connection's lock, so they use the raw handle only.
void registerHostRoutines(sqlite3* db);

} // namespace platform::db
