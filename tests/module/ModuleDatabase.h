#pragma once

#include "schema/SchemaInstaller.h"
#include "tests/support/TestDatabase.h"

// A connection to a database that holds the host schema: a fresh in-memory one on SQLite, this
// program's shared database on PostgreSQL (installed once).
inline std::unique_ptr<platform::db::Connection> openModuleDatabase(testsupport::Backend backend)
{
    auto conn = testsupport::openTestConnection(backend);
    static bool pgInstalled = false;
    if (backend == testsupport::Backend::Sqlite || !pgInstalled) {
        schema::install(*conn, schema::Options { .demo = true, .user = {} });
        pgInstalled = pgInstalled || backend == testsupport::Backend::Postgres;
    }
    return conn;
}
