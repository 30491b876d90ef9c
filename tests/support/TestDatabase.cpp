/*
 * Creates the databases and folders that tests run on, opens connections to them and removes them
 * when the program ends. PostgreSQL tests of one program share a database made on first use, while
 * SQLite gets a new one in memory or in a new folder at each opening. What is created outside the
 * process is entered in leftovers(), whose destructor cleans up at exit. BackendTest opens a
 * connection before each test and hands it to a Database object.
 */
#include "tests/support/TestDatabase.h"

#include "platform/db/DbError.h"
#include "platform/db/PgConnection.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <libpq-fe.h>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace testsupport
{

namespace
{

void runOnServer(const QString& sql)
{
    // A short connection of its own to the database named in the server URI, because PostgreSQL
    // does not drop the database a session is connected to.
    PGconn* c = PQconnectdb(pgServerUri().toUtf8().constData());
    const bool connected = PQstatus(c) == CONNECTION_OK;
    PGresult* r = connected ? PQexec(c, sql.toUtf8().constData()) : nullptr;
    const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
    // Copied before PQfinish(), which frees the connection's message. PQclear() accepts the null
    // result of a failed connection.
    const QString message = QString::fromUtf8(PQerrorMessage(c)).trimmed();
    PQclear(r);
    PQfinish(c);
    if (!ok)
        throw platform::db::DbError(QStringLiteral("%1: %2").arg(sql, message));
}

// Whatever the tests created outside the process, removed at exit.
struct Leftovers {
    std::mutex mutex;
    std::vector<QString> databases;
    // Each QTemporaryDir deletes its folder when destroyed, which happens here after the
    // destructor's body has dropped the databases.
    std::vector<std::unique_ptr<QTemporaryDir>> folders;

    ~Leftovers()
    {
        for (const QString& name : databases) {
            // An exception leaving a destructor would end the program, so a failure is printed and
            // the next database still gets its turn. FORCE ends sessions that are still connected.
            try {
                runOnServer(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
            } catch (const std::exception& e) {
                fprintf(stderr, "could not drop test database %s: %s\n", qPrintable(name), e.what());
            }
        }
    }
};

Leftovers& leftovers()
{
    static Leftovers l;
    return l;
}

} // namespace

std::string backendName(const ::testing::TestParamInfo<Backend>& info)
{
    // GoogleTest accepts only letters, digits and underscores in these names.
    return info.param == Backend::Sqlite ? "sqlite" : "postgres";
}

QString pgServerUri()
{
    const QString uri = qEnvironmentVariable("KAVRO_TEST_PG");
    if (uri.isEmpty())
        throw platform::db::DbError(
            QStringLiteral("KAVRO_TEST_PG is not set: run the tests with scripts/test"));
    return uri;
}

QString createPgDatabase()
{
    // The process id and a random number in base 36 keep programs running in parallel apart. The
    // result has only lower-case letters, digits and underscores, so it needs no quotes in SQL.
    const QString name = QStringLiteral("kt_%1_%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate64(), 0, 36);
    runOnServer(QStringLiteral("CREATE DATABASE %1").arg(name));
    {
        // Entered only after CREATE DATABASE succeeded, so nothing that was not created is dropped
        // at exit.
        std::lock_guard lock(leftovers().mutex);
        leftovers().databases.push_back(name);
    }
    return platform::db::PgConnection::uriWithDatabase(pgServerUri(), name);
}

QString programPgDatabase()
{
    static std::mutex m;
    static QString uri;
    std::lock_guard lock(m);
    // If creation throws, uri stays empty and the next call tries again.
    if (uri.isEmpty())
        uri = createPgDatabase();
    return uri;
}

QString createDataFolder()
{
    auto dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid())
        throw std::runtime_error("cannot create a temporary data folder");
    const QString path = dir->path();
    std::lock_guard lock(leftovers().mutex);
    // The list takes over the folder; without that it would be deleted on return, before the
    // caller could use the path.
    leftovers().folders.push_back(std::move(dir));
    return path;
}

std::unique_ptr<platform::db::Connection> openTestConnection(Backend backend, bool onDisk)
{
    // onDisk has no effect here. Tables left by one test are still there for the next, since both
    // reach the same database.
    if (backend == Backend::Postgres)
        return platform::db::Connection::open(programPgDatabase());
    return platform::db::Connection::open(onDisk ? createDataFolder() : QStringLiteral(":memory:"));
}

std::unique_ptr<platform::db::Connection> openSecondConnection(const platform::db::Connection& first)
{
    if (first.target() == QLatin1String(":memory:"))
        throw std::logic_error("an in-memory SQLite database has no second session: use onDisk");
    return platform::db::Connection::open(first.target());
}

void BackendTest::SetUp()
{
    // Thrown, not FAIL(): a fixture's own SetUp after this one must not go on with no connection.
    // The exception ends the whole SetUp; the test is reported failed with its message and its
    // body is not run.
    try {
        conn_ = openTestConnection(GetParam(), onDisk_);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("cannot open the test database: ") + e.what());
    }
    database_ = std::make_unique<platform::db::Database>(QStringLiteral("Data_Base"));
    database_->setHandle(conn_.get());
}

void BackendTest::TearDown()
{
    // Released before the connection, because database_ was given a plain pointer to it in
    // SetUp().
    database_.reset();
    conn_.reset();
}

void BackendTest::exec(const QString& sql, const platform::db::ParamValues& params)
{
    try {
        conn_->execute(sql, params);
    } catch (const platform::db::DbError& e) {
        // Records the failing SQL, then rethrows so that the test does not go on. A test that
        // expects an error therefore cannot use exec() for it.
        ADD_FAILURE() << sql.toStdString() << ": " << e.what();
        throw;
    }
}

void BackendTest::dropTable(const QString& table)
{
    exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
}

} // namespace testsupport
