#include "platform/Settings.h"
#include "platform/db/DbError.h"
#include "platform/db/GenericPlans.h"
#include "platform/db/Savepoint.h"
#include "platform/db/Transaction.h"
#include "tests/support/TestDatabase.h"

#include <QThread>
#include <atomic>
#include <future>
#include <thread>

using platform::db::Connection;
using platform::db::DbError;
using platform::db::GenericPlans;
using platform::db::Transaction;
using testsupport::BackendTest;

namespace
{

class TransactionTest : public BackendTest
{
protected:
    TransactionTest() { onDisk_ = true; }
    void SetUp() override
    {
        BackendTest::SetUp();
        dropTable(QStringLiteral("tx_box"));
        exec(QStringLiteral("create table tx_box (id integer primary key, peso numeric)"));
    }
    qint64 count(Connection& c)
    {
        return qint64(c.execute(QStringLiteral("select count(*) from tx_box")).rows[0][0].toDouble());
    }
    void insert(Connection& c, int id)
    {
        c.execute(QStringLiteral("insert into tx_box (id, peso) values (:id, 1)"), { { "ID", { {}, id } } });
    }
};

TEST_P(TransactionTest, commitKeepsAndAnEscapingErrorUndoesEveryStatement)
{
    {
        Transaction unit(conn());
        insert(conn(), 1);
        insert(conn(), 2);
        unit.commit();
    }
    EXPECT_EQ(count(conn()), 2);
    try {
        Transaction unit(conn());
        insert(conn(), 3);
        insert(conn(), 1); // duplicate key: the unit fails
        unit.commit();
        FAIL() << "the duplicate was accepted";
    } catch (const DbError& e) {
        EXPECT_EQ(e.sqlState(), QStringLiteral("23505"));
    }
    EXPECT_EQ(count(conn()), 2) << "row 3 went with the failed unit";
    EXPECT_FALSE(conn().inTransaction());
    insert(conn(), 4); // the session is usable again, in autocommit
    EXPECT_EQ(count(*testsupport::openSecondConnection(conn())), 3);
}

// The unit's last statements and its commit go together: their results come back and the unit is
// committed; a statement among them that fails takes the whole unit back, earlier statements and
// deferred savepoints included, and leaves a usable session.
TEST_P(TransactionTest, lastStatementsCommitWithTheUnitOrTakeItBack)
{
    const auto ultimas = [](int a, int b) {
        const QString sql = QStringLiteral("insert into tx_box (id, peso) values (:id, 2) returning id");
        return QVector<Connection::Statement> { { sql, { { "ID", { {}, a } } } }, { sql, { { "ID", { {}, b } } } } };
    };
    {
        Transaction unit(conn());
        insert(conn(), 1);
        const QVector<platform::db::ResultSet> r = unit.commitWith(ultimas(2, 3));
        ASSERT_EQ(r.size(), 2);
        EXPECT_EQ(r[1].rows.value(0).value(0).toInt(), 3);
        EXPECT_FALSE(unit.isOpen());
        EXPECT_FALSE(conn().inTransaction());
    }
    EXPECT_EQ(count(*testsupport::openSecondConnection(conn())), 3);
    try {
        Transaction unit(conn());
        insert(conn(), 4);
        {
            platform::db::Savepoint step;
            insert(conn(), 5);
            step.release(); // deferred: goes with the last statements
        }
        unit.commitWith(ultimas(6, 1)); // duplicate key: nothing of the unit stays
        FAIL() << "the duplicate was accepted";
    } catch (const DbError& e) {
        EXPECT_EQ(e.sqlState(), QStringLiteral("23505"));
    }
    EXPECT_FALSE(conn().inTransaction());
    EXPECT_EQ(count(conn()), 3);
    insert(conn(), 7); // usable again, in autocommit
    EXPECT_EQ(count(*testsupport::openSecondConnection(conn())), 4);
}

// A step whose failure its caller handles must not take the unit down with it (PostgreSQL aborts
// the whole transaction on a failed statement).
TEST_P(TransactionTest, aHandledFailureUnderASavepointLeavesTheUnitUsable)
{
    {
        Transaction unit(conn());
        insert(conn(), 1);
        try {
            platform::db::Savepoint step;
            insert(conn(), 1);
            step.release();
        } catch (const DbError&) {
        }
        insert(conn(), 2);
        unit.commit();
    }
    EXPECT_EQ(count(conn()), 2);
    platform::db::Savepoint outside; // nothing to do without a unit
    outside.release();
}

// The statements a box repeats run many times on one session (prepared on PostgreSQL): a table
// changed under them, a step's failure inside a unit and a unit that wrote nothing all leave the
// session right.
TEST_P(TransactionTest, repeatedStatementsSurviveATableChangeAndFailedSteps)
{
    const QString read = QStringLiteral("select * from tx_box where id = :id");
    auto lerPeso = [&](int id) {
        const auto r = conn().execute(read, { { "ID", { {}, id } } });
        return r.rows.isEmpty() ? QVariant() : r.rows[0][1];
    };
    insert(conn(), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lerPeso(1).toDouble(), 1.0);
    exec(QStringLiteral("alter table tx_box add column extra integer"));
    try {
        lerPeso(1);
    } catch (const DbError&) {
        // the server may refuse the old plan once
    }
    EXPECT_EQ(lerPeso(1).toDouble(), 1.0);

    for (int i = 2; i < 6; ++i) {
        Transaction unit(conn());
        try {
            platform::db::Savepoint step;
            insert(conn(), 1); // taken: only the step is undone
            step.release();
        } catch (const DbError&) {
        }
        insert(conn(), i);
        EXPECT_EQ(lerPeso(i).toDouble(), 1.0);
        unit.commit();
    }
    {
        Transaction nothing(conn());
        platform::db::Savepoint step;
        step.release();
        nothing.commit();
    }
    EXPECT_EQ(count(conn()), 5);
}

TEST_P(TransactionTest, explicitCommitInsideAUnitDoesNotEndIt)
{
    {
        Transaction unit(conn());
        insert(conn(), 1);
        conn().execute(QStringLiteral("COMMIT"));
        EXPECT_TRUE(conn().inTransaction());
    } // rolled back
    EXPECT_EQ(count(conn()), 0);
}

// Generic plans are the scope's own choice: a statement after it (a look-up whose best plan depends
// on the value) gets the server's choice again, in the same unit and after it, committed or not.
TEST_P(TransactionTest, genericPlansEndWithTheirScope)
{
    if (conn().backend() != Connection::Backend::Postgres)
        GTEST_SKIP() << "an embedded database keeps one plan per prepared statement anyway";
    auto modo = [this] {
        return conn().execute(QStringLiteral("select current_setting('plan_cache_mode')")).rows[0][0].toString();
    };
    for (const bool confirma : { true, false }) {
        {
            Transaction unit(conn());
            {
                GenericPlans escopo(conn());
                insert(conn(), 1);
                EXPECT_EQ(modo(), QStringLiteral("force_generic_plan"));
            }
            EXPECT_EQ(modo(), QStringLiteral("auto"));
            {
                // Scopes one right after the other: the end of the first and the start of the second
                // go as one setting.
                { GenericPlans primeiro(conn()); }
                GenericPlans segundo(conn());
                EXPECT_EQ(modo(), QStringLiteral("force_generic_plan"));
            }
            EXPECT_EQ(modo(), QStringLiteral("auto"));
            GenericPlans ateOFim(conn());
            if (confirma)
                unit.commit();
        }
        EXPECT_EQ(modo(), QStringLiteral("auto")) << (confirma ? "committed" : "rolled back");
        exec(QStringLiteral("delete from tx_box"));
    }
    GenericPlans foraDeUnidade(conn()); // outside a unit it does nothing, and does not fail
    EXPECT_EQ(modo(), QStringLiteral("auto"));
}

// A statement failing inside the scope, under a step its caller handles: the step's rollback takes
// the setting back with it, and the unit goes on and commits.
TEST_P(TransactionTest, aFailureInsideGenericPlansLeavesTheStepRecoverable)
{
    {
        Transaction unit(conn());
        insert(conn(), 1);
        try {
            platform::db::Savepoint step;
            GenericPlans escopo(conn());
            insert(conn(), 1);
            step.release();
        } catch (const DbError&) {
        }
        insert(conn(), 2);
        unit.commit();
    }
    EXPECT_EQ(count(conn()), 2);
    if (conn().backend() == Connection::Backend::Postgres)
        EXPECT_EQ(conn().execute(QStringLiteral("select current_setting('plan_cache_mode')")).rows[0][0].toString(),
            QStringLiteral("auto"));
}

TEST_P(TransactionTest, nestedBeginOnOneThreadIsRefused)
{
    Transaction unit(conn());
    EXPECT_THROW(Transaction inner(conn()), DbError);
    EXPECT_TRUE(conn().inTransaction());
}

// Another thread of the process shares the session: its statement must wait for the unit instead
// of landing inside it (and being rolled back with it).
TEST_P(TransactionTest, otherThreadsStatementWaitsForTheUnitAndStaysOutOfIt)
{
    std::promise<void> started;
    std::future<void> other;
    {
        Transaction unit(conn());
        insert(conn(), 1);
        other = std::async(std::launch::async, [&] {
            started.set_value();
            insert(conn(), 2);
        });
        started.get_future().wait();
        EXPECT_EQ(other.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
            << "the other thread's statement ran inside the unit";
        unit.rollback();
    }
    other.get();
    const auto rows = conn().execute(QStringLiteral("select id from tx_box"));
    ASSERT_EQ(rows.rows.size(), 1);
    EXPECT_EQ(rows.rows[0][0].toInt(), 2);
}

// Two sessions on one database: the second unit waits for the first's write lock instead of
// failing as a deadlock when both would upgrade a read lock.
TEST_P(TransactionTest, twoSessionsWritingSerialiseWithoutDeadlock)
{
    auto second = testsupport::openSecondConnection(conn());
    std::atomic<bool> firstCommitted { false };
    std::future<bool> other;
    {
        // Both read before they write: with plain deferred units on SQLite one of them would fail
        // at once upgrading its read lock.
        Transaction unit(conn());
        count(conn());
        other = std::async(std::launch::async, [&] {
            Transaction secondUnit(*second);
            const bool sawFirst = firstCommitted.load();
            count(*second);
            insert(*second, 2);
            secondUnit.commit();
            return sawFirst;
        });
        QThread::msleep(100);
        insert(conn(), 1);
        firstCommitted = true;
        unit.commit();
    }
    if (!isPostgres())
        EXPECT_TRUE(other.get()) << "the second unit began before the first ended";
    else
        other.get();
    EXPECT_EQ(count(conn()), 2);
}

TEST_P(TransactionTest, sessionLostInsideAUnitFailsItAndLeavesAUsableSession)
{
    if (!isPostgres())
        GTEST_SKIP() << "an embedded database has no server to lose";
    {
        Transaction unit(conn());
        insert(conn(), 1);
        auto killer = testsupport::openSecondConnection(conn());
        const auto pid = conn().execute(QStringLiteral("select pg_backend_pid()")).rows[0][0];
        killer->execute(
            QStringLiteral("select pg_terminate_backend(:pid, 5000)"), { { "PID", { {}, pid } } });
        // Not on a fresh session in autocommit: the unit's first row is gone with the old one.
        EXPECT_THROW(insert(conn(), 2), DbError);
        EXPECT_THROW(insert(conn(), 3), DbError);
        EXPECT_THROW(unit.commit(), DbError);
    }
    EXPECT_FALSE(conn().inTransaction());
    insert(conn(), 4);
    EXPECT_EQ(count(conn()), 1);
}

// A server that holds a statement (a lock another session keeps, a hung backend) must not hold
// the station: the statement ends at the configured limit.
TEST_P(TransactionTest, aHeldStatementEndsAtTheConfiguredLimit)
{
    if (!isPostgres())
        GTEST_SKIP() << "SQLite waits for a lock at most its busy timeout";
    platform::Settings::instance().setValue(QStringLiteral("database/statement_timeout_ms"), 300);
    auto limited = testsupport::openSecondConnection(conn());
    platform::Settings::instance().setValue(QStringLiteral("database/statement_timeout_ms"), QVariant());
    insert(conn(), 1);
    Transaction holder(conn());
    conn().execute(QStringLiteral("update tx_box set peso = 2 where id = 1"));
    try {
        limited->execute(QStringLiteral("update tx_box set peso = 3 where id = 1"));
        FAIL() << "the statement waited for the lock without limit";
    } catch (const DbError& e) {
        EXPECT_EQ(e.sqlState(), QStringLiteral("57014")) << e.message().toStdString();
    }
    EXPECT_EQ(limited->execute(QStringLiteral("select 1")).rows.size(), 1) << "the session stays usable";
}

INSTANTIATE_BACKENDS(TransactionTest);

} // namespace
