/*
 * Checks the component that gives a connection an alias under which queries find it. Constructing
 * it registers the alias and destroying it takes the alias back. It either borrows a connection
 * handed to it or opens its own from its parameters, running the after-connect step before the
 * opening counts as done. Closing it also closes the queries opened through it.
 */
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "tests/support/TestDatabase.h"

using platform::db::Connection;
using platform::db::Database;
using platform::db::DbError;
using platform::db::Query;

namespace
{

TEST(Database, AliasIsFoundCaseInsensitivelyAndForgottenOnDestruction)
{
    {
        Database db;
        EXPECT_EQ(Database::find(QStringLiteral("data_base")), &db);
        EXPECT_EQ(Database::find(QStringLiteral("DATA_BASE")), &db);
        EXPECT_EQ(Database::find(QStringLiteral("other")), nullptr);
    }
    EXPECT_EQ(Database::find(QStringLiteral("Data_Base")), nullptr);
}

TEST(Database, NewestComponentOfAnAliasAnswersAndTheEarlierOneReturns)
{
    Database outer;
    {
        // The same alias in other letters hides outer until inner goes out of scope.
        Database inner(QStringLiteral("DATA_BASE"));
        EXPECT_EQ(Database::find(QStringLiteral("Data_Base")), &inner);
    }
    EXPECT_EQ(Database::find(QStringLiteral("Data_Base")), &outer);
}

TEST(Database, ParameterLookupFindsTheFirstLineOfAName)
{
    Database db;
    // The value starts after the first "=", so "SERVER NAME=x=y" gives "x=y". The later
    // "language=3" stays in the list but is never reached by a lookup.
    db.setParams(
        { QStringLiteral("LANGUAGE=2"), QStringLiteral("SERVER NAME=x=y"), QStringLiteral("language=3") });
    EXPECT_EQ(db.paramValue(QStringLiteral("Language")), QStringLiteral("2"));
    EXPECT_EQ(db.paramValue(QStringLiteral("SERVER NAME")), QStringLiteral("x=y"));
    EXPECT_EQ(db.paramValue(QStringLiteral("MISSING")), QString());
    EXPECT_EQ(db.params().size(), 3);
}

TEST(Database, AdoptedHandleIsNeitherOwnedNorClosed)
{
    // Declared outside the block so that it outlives the component, which only borrows it.
    auto host = Connection::open(QStringLiteral(":memory:"));
    {
        Database db;
        db.setHandle(host.get());
        Query q(QStringLiteral("data_base"));
        q.setSql(QStringLiteral("select 1 as one"));
        q.open();
        db.close();
        EXPECT_FALSE(q.active()) << "closing the component closes its datasets";
        EXPECT_FALSE(db.connected());
        EXPECT_THROW(db.connection(), DbError);
    }
    EXPECT_TRUE(host->isConnected());
    EXPECT_EQ(host->execute(QStringLiteral("select 2")).rows.size(), 1);
}

TEST(Database, OpensItsOwnConnectionAndRunsAfterConnect)
{
    Database db;
    db.setParams({ QStringLiteral("SERVER NAME=") + testsupport::createDataFolder() });
    int runs = 0;
    // Runs while the component is still opening, so connection() must already answer here without
    // starting another opening.
    db.afterConnect = [&runs](Database& d) {
        ++runs;
        d.connection().execute(QStringLiteral("create table if not exists dbt (x integer)"));
    };
    Query q;
    q.setSql(QStringLiteral("select count(*) as c from dbt"));
    q.open(); // opens the component on first use
    EXPECT_EQ(runs, 1);
    q.open();
    EXPECT_EQ(runs, 1);

    db.close();
    // Set while closed, so that the next opening runs it.
    db.afterConnect = [](Database&) { throw DbError(QStringLiteral("role refused")); };
    EXPECT_THROW(db.open(), DbError);
    EXPECT_FALSE(db.connected()) << "a failing after-connect step fails the connection";
}

TEST(Database, OpenWithoutServerNameFails)
{
    Database db;
    EXPECT_THROW(db.open(), DbError);
}

} // namespace
