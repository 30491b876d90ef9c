/*
 * Checks connections to Postgres and to the embedded SQLite database: schemas, autocommit, loss of
 * the session and what is restored after it. The parameterised tests run on the backends that
 * INSTANTIATE_BACKENDS supplies and skip where a case needs a server. A lost session is staged by
 * ending its server process from a second session, after which the next statement has to work
 * unaided. The SQLite tests open data folders or in-memory databases themselves, and the URI test
 * needs no database.
 */
#include "platform/db/DbError.h"
#include "platform/db/PgConnection.h"
#include "platform/db/Query.h"
#include "tests/support/HostDatabase.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

using platform::db::Connection;
using platform::db::DbError;
using platform::db::Query;
using testsupport::BackendTest;

namespace
{

// Works on Postgres only. Each session has its own server process, so a changed number shows that
// a new session was opened.
qint64 backendPid(Connection& c)
{
    return qint64(c.execute(QStringLiteral("select pg_backend_pid()")).rows[0][0].toDouble());
}

// Ends the session's server process from another session, as an administrator or a restart would.
void terminateBackendOf(Connection& c)
{
    // The process number is read over c itself and then ended from this other session. The 5000 is
    // the time in milliseconds that the server may wait for the process to be gone, so the
    // caller's next statement meets a dead session and not a dying one.
    auto killer = testsupport::openSecondConnection(c);
    killer->execute(
        QStringLiteral("select pg_terminate_backend(:pid, 5000)"), { { "PID", { {}, backendPid(c) } } });
}

class ConnectionTest : public BackendTest
{
protected:
    // An SQLite ":memory:" database belongs to one connection and vanishes with it, while these
    // tests reconnect and open second sessions. Set in the constructor because gtest calls SetUp()
    // after it.
    ConnectionTest() { onDisk_ = true; }

    // Reads the first column of the first row. An empty result gives 0, as value(0) falls back to
    // a default, so expect a number other than 0 to prove that a row was there.
    qint64 number(Connection& c, const QString& sql, const platform::db::ParamValues& params = {})
    {
        const auto r = c.execute(sql, params);
        return qint64(r.rows.value(0).value(0).toDouble());
    }
};

TEST_P(ConnectionTest, SchemasAreReachableByQualifiedNames)
{
    for (const char* schema : { "kavro", "kavro_pcp", "kavro_ven", "kavro_mat", "kavro_pec", "kavro_fis" }) {
        const QString table = QStringLiteral("%1.ct_probe").arg(QLatin1String(schema));
        // SQLite has no "create schema" statement; there the schemas must already come with the
        // connection.
        if (isPostgres())
            exec(QStringLiteral("create schema if not exists %1").arg(QLatin1String(schema)));
        dropTable(table);
        exec(QStringLiteral("create table %1 (id integer)").arg(table));
        exec(QStringLiteral("insert into %1 (id) values (7)").arg(table));
        EXPECT_EQ(number(conn(), QStringLiteral("select id from %1").arg(table)), 7) << schema;
    }
}

TEST_P(ConnectionTest, ReconnectKeepsTheObjectAndTheData)
{
    dropTable(QStringLiteral("ct_keep"));
    exec(QStringLiteral("create table ct_keep (id integer)"));
    exec(QStringLiteral("insert into ct_keep (id) values (1)"));
    // Others may hold a reference to the connection, so reconnecting has to renew the session
    // inside the same object.
    Connection* before = &conn();
    conn().reconnect();
    EXPECT_EQ(before, &conn());
    EXPECT_TRUE(conn().isConnected());
    Query q;
    q.setSql(QStringLiteral("select count(*) as c from ct_keep"));
    // The query is given no connection, so it has to reach the reconnected one by itself.
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("c")).asInteger(), 1);
}

namespace
{
// A Qt message handler is a plain function and cannot capture, so the collected lines live in a
// global that the test clears first.
QStringList g_avisos;
void guardarAviso(QtMsgType, const QMessageLogContext&, const QString& texto)
{
    g_avisos << texto;
}
} // namespace

TEST_P(ConnectionTest, ExplicitCommitUnderAutocommitDoesNothing)
{
    // The server's notices reach the db log at debug level.
    QLoggingCategory::setFilterRules(QStringLiteral("kavro.db.debug=true"));
    g_avisos.clear();
    const QtMessageHandler anterior = qInstallMessageHandler(guardarAviso);
    EXPECT_NO_THROW(conn().execute(QStringLiteral("commit")));
    // Upper case, surrounding spaces and a closing semicolon must not hide the commit from the
    // check.
    EXPECT_NO_THROW(conn().execute(QStringLiteral(" COMMIT ; ")));
    // Restored before the final check, so that a failure is reported with the usual handler in
    // place. EXPECT_NO_THROW does not leave the test, so this line is reached even if a commit
    // throws.
    qInstallMessageHandler(anterior);
    QLoggingCategory::setFilterRules(QString());
    // Postgres warns "there is no transaction in progress" when a commit reaches it outside a
    // transaction. Finding no such text shows that the commit was not sent.
    EXPECT_FALSE(g_avisos.join('\n').contains(QStringLiteral("no transaction")))
        << g_avisos.join('\n').toStdString();
}

TEST_P(ConnectionTest, SecondSessionSeesCommittedRows)
{
    dropTable(QStringLiteral("ct_shared"));
    exec(QStringLiteral("create table ct_shared (id integer)"));
    auto second = testsupport::openSecondConnection(conn());
    // No commit follows, so the row is visible to the first session only if the statement
    // committed by itself.
    second->execute(QStringLiteral("insert into ct_shared (id) values (:id)"), { { "ID", { {}, 5 } } });
    EXPECT_EQ(number(conn(), QStringLiteral("select id from ct_shared")), 5) << "autocommit per statement";
}

TEST_P(ConnectionTest, ServerKillingTheSessionIsSurvivedBeforeTheNextStatement)
{
    if (!isPostgres())
        GTEST_SKIP() << "an embedded database has no server to lose";
    const qint64 pid = backendPid(conn());
    terminateBackendOf(conn());
    // This is the first statement after the loss, so it has to notice the dead session, open a new
    // one and then run.
    EXPECT_EQ(number(conn(), QStringLiteral("select 41 + 1")), 42) << "reconnected and ran the statement";
    EXPECT_NE(backendPid(conn()), pid);
    // The search path is a session setting, so it has to be in place again in the new server
    // process.
    EXPECT_EQ(conn().execute(QStringLiteral("show search_path")).rows[0][0].toString(),
        QStringLiteral("kavro_sys, public"));
}

TEST_P(ConnectionTest, SessionLostDuringAStatementFailsItOnceAndRecovers)
{
    if (!isPostgres())
        GTEST_SKIP() << "an embedded database has no server to lose";
    // The statement ends its own session. Running it again after reconnecting would end the new
    // session as well, so the error must go to the caller instead of a retry.
    EXPECT_THROW(conn().execute(QStringLiteral("select pg_terminate_backend(pg_backend_pid())")), DbError);
    // Connected again before any further statement is sent.
    EXPECT_TRUE(conn().isConnected());
    EXPECT_EQ(number(conn(), QStringLiteral("select 1")), 1);
    EXPECT_EQ(
        conn().execute(QStringLiteral("show DateStyle")).rows[0][0].toString(), QStringLiteral("ISO, DMY"));
}

INSTANTIATE_BACKENDS(ConnectionTest);

class SessionStateTest : public ::testing::TestWithParam<testsupport::Backend>
{
};

TEST_P(SessionStateTest, StateSetForTheSessionSurvivesAReconnect)
{
    auto c = testsupport::openHostDatabase(GetParam(), false);
    const QString setCompany = QStringLiteral("select set_empresa(:empresa)");
    c->executeForSession(setCompany, { { "EMPRESA", { platform::db::ParamType::Float, 5 } } });
    // The same statement with another value: the later call has to win. Restoring only the first,
    // or both in the wrong order, would give 5.
    c->executeForSession(setCompany, { { "EMPRESA", { platform::db::ParamType::Float, 7 } } });
    if (GetParam() == testsupport::Backend::Postgres)
        terminateBackendOf(*c);
    else
        c->reconnect();
    // On Postgres this statement is the one that finds the session gone, so the company must be
    // set again before it runs.
    EXPECT_EQ(c->execute(QStringLiteral("select get_empresa()")).rows[0][0].toDouble(), 7.0);
}

INSTANTIATE_BACKENDS(SessionStateTest);

TEST(SqliteConnection, DataFolderGetsOneFilePerSchemaWithWalAndFullSync)
{
    const QString folder = testsupport::createDataFolder();
    auto c = Connection::open(folder);
    for (const char* file : { "main.db", "kavro.db", "kavro_pcp.db", "kavro_fis.db" })
        EXPECT_TRUE(QFileInfo::exists(folder + u'/' + QLatin1String(file))) << file;
    // Asked with a schema prefix, because each attached file has its own journal and sync
    // settings.
    EXPECT_EQ(c->execute(QStringLiteral("pragma kavro_pcp.journal_mode")).rows[0][0].toString(),
        QStringLiteral("wal"));
    // SQLite reports the level as a number: 2 is FULL, 1 is NORMAL.
    EXPECT_EQ(c->execute(QStringLiteral("pragma kavro_pcp.synchronous")).rows[0][0].toDouble(), 2.0);
    // the catalogue, whose only write from the station is the label layout's use stamp
    EXPECT_EQ(c->execute(QStringLiteral("pragma kavro_ven.synchronous")).rows[0][0].toDouble(), 1.0);
    // SQLite's own "like" ignores the case of ASCII letters, unlike Postgres, so the connection
    // has to change that for a statement to match the same rows on both.
    EXPECT_EQ(c->execute(QStringLiteral("select 'a' like 'A'")).rows[0][0].toDouble(), 0.0)
        << "case-sensitive like";
}

// A folder made when the sequences lived in kavro.db goes on from the values it had reached.
TEST(SqliteConnection, SequencesOfAnOlderFolderMoveNextToTheRecords)
{
    const QString folder = testsupport::createDataFolder();
    // The connection is a temporary and closes at the end of this statement, before the folder is
    // opened again below.
    Connection::open(folder)->executeScript(QStringLiteral(
        "create table kavro.sequencias (nome varchar(100) primary key, valor integer not null, "
        "incremento integer not null default 1);"
        "insert into kavro.sequencias (nome, valor) values ('kavro_pcp.sq_lote_entrada', 41);"));
    // A reader (the plant view) takes the folder as it is.
    EXPECT_FALSE(Connection::open(folder, Connection::Access::ReadOnly)
                     ->execute(QStringLiteral("select name from kavro.sqlite_master where name = 'sequencias'"))
                     .rows.isEmpty());
    // The first opening with write access does the move. The stored 41 was the last value given
    // out, so the next one is 42.
    auto c = Connection::open(folder);
    EXPECT_EQ(c->execute(QStringLiteral("select nextval('kavro_pcp.sq_lote_entrada')")).rows[0][0].toDouble(),
        42.0);
    EXPECT_TRUE(c->execute(QStringLiteral("select name from kavro.sqlite_master where name = 'sequencias'"))
                    .rows.isEmpty());
    Connection::open(folder); // opened again: nothing left to move
    // Had the second opening moved or reset the sequence again, this would not be 43.
    EXPECT_EQ(c->execute(QStringLiteral("select nextval('kavro_pcp.sq_lote_entrada')")).rows[0][0].toDouble(),
        43.0);
}

TEST(SqliteConnection, MissingFolderIsAnError)
{
    EXPECT_THROW(Connection::open(QDir::tempPath() + QStringLiteral("/no/such/kavro/folder")), DbError);
}

TEST(SqliteConnection, OnlyOneStatementPerExecute)
{
    auto c = Connection::open(QStringLiteral(":memory:"));
    // A closing semicolon with a comment after it does not count as a second statement.
    EXPECT_NO_THROW(c->execute(QStringLiteral("select 1; -- trailing comment")));
    EXPECT_THROW(c->execute(QStringLiteral("select 1; select 2")), DbError);
    c->executeScript(QStringLiteral("create table a (x integer); insert into a values (1);"));
    EXPECT_EQ(c->execute(QStringLiteral("select x from a")).rows.size(), 1);
}

} // namespace

namespace
{

TEST(PgConnection, UriWithDatabaseReplacesOnlyThePath)
{
    const std::pair<const char*, const char*> cases[] = {
        { "postgresql://postgres@/kavro?host=/s&port=5", "postgresql://postgres@/other?host=/s&port=5" },
        { "postgresql://h:5432", "postgresql://h:5432/other" },
        { "postgresql://h/db", "postgresql://h/other" },
        { "postgresql://u@h?sslmode=disable&x=/y", "postgresql://u@h/other?sslmode=disable&x=/y" },
    };
    for (const auto& [uri, expected] : cases)
        EXPECT_EQ(
            platform::db::PgConnection::uriWithDatabase(QString::fromLatin1(uri), QStringLiteral("other")),
            QString::fromLatin1(expected));
}

} // namespace
