#pragma once

#include "tests/support/TestDatabase.h"

namespace testsupport
{

// A connection on a new database holding the whole host schema (and the demo plant when asked):
// PostgreSQL in a new database; SQLite in memory, or in a new data folder when onDisk (needed for
// openSecondConnection).
std::unique_ptr<platform::db::Connection> openHostDatabase(
    Backend backend, bool demo = true, bool onDisk = false);

// Takes the production summary (tables, triggers, routines) out of a host database, as a database
// installed before it existed has none.
void removeProductionSummary(platform::db::Connection& connection);

} // namespace testsupport
