#pragma once

#include "tests/support/TestDatabase.h"

namespace testsupport
{

// A connection on a new database holding the whole host schema (and the demo plant when asked):
// SQLite in a new data folder (so openSecondConnection works), PostgreSQL in a new database.
std::unique_ptr<platform::db::Connection> openHostDatabase(Backend backend, bool demo = true);

} // namespace testsupport
