#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Database.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace testsupport
{

enum class Backend { Sqlite, Postgres };

std::string backendName(const ::testing::TestParamInfo<Backend>& info);

// The PostgreSQL server of the tests (KAVRO_TEST_PG). Throws when it is not set: a PostgreSQL
// test without a server fails, it is not skipped.
QString pgServerUri();
// A new, empty database on the test server; dropped when the test program exits.
QString createPgDatabase();
// This program's own database on the test server, created on first use.
QString programPgDatabase();
// A new empty SQLite data folder, removed when the test program exits.
QString createDataFolder();

// A fresh connection: SQLite in memory (or in a new data folder when onDisk), or this program's
// PostgreSQL database.
std::unique_ptr<platform::db::Connection> openTestConnection(Backend backend, bool onDisk = false);
// Another session on the same database as `first`: PostgreSQL, or a SQLite data folder.
std::unique_ptr<platform::db::Connection> openSecondConnection(const platform::db::Connection& first);

// A test run once per backend with a fresh connection, registered as the alias "Data_Base". A
// connection that cannot be opened throws out of SetUp(), so a subclass's SetUp stops there too.
// Instantiate with INSTANTIATE_BACKENDS(Suite). A subclass may set onDisk_ in its constructor
// to get a SQLite data folder (needed for a second session).
class BackendTest : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override;
    void TearDown() override;

    Backend backend() const { return GetParam(); }
    bool isPostgres() const { return GetParam() == Backend::Postgres; }
    platform::db::Connection& conn() { return *conn_; }
    platform::db::Database& database() { return *database_; }
    // Runs statements that must succeed (set-up of a test's own tables).
    void exec(const QString& sql, const platform::db::ParamValues& params = {});
    // Drops a table of this test if an earlier test left it (the PostgreSQL database is shared
    // by the tests of one program).
    void dropTable(const QString& table);

    bool onDisk_ = false;

private:
    std::unique_ptr<platform::db::Connection> conn_;
    std::unique_ptr<platform::db::Database> database_;
};

} // namespace testsupport

#define INSTANTIATE_BACKENDS(Suite)                                                                          \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite,                                                                \
        ::testing::Values(::testsupport::Backend::Sqlite, ::testsupport::Backend::Postgres),                 \
        ::testsupport::backendName)
