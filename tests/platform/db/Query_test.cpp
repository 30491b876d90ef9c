/*
 * Checks queries from end to end on each backend: parameters, cursor, column names and kinds,
 * value round trips, errors, opening several at once and use from several threads. A query takes
 * its SQL first, which defines its parameters, then their values, and is then opened for rows or
 * executed for a row count. It finds its connection by alias, so the tests pass none. Most work on
 * a small table that is rebuilt before each test, and several rely on its two rows.
 */
#include "platform/Format.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "tests/support/TestDatabase.h"

#include <thread>

using platform::db::DbError;
using platform::db::FieldKind;
using platform::db::Query;
using testsupport::BackendTest;

namespace
{

class QueryTest : public BackendTest
{
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // A fatal failure in the base SetUp() returns only from that function, so without this
        // check the table would be built with no usable database.
        if (HasFatalFailure())
            return;
        // An earlier test or run may have left the table behind.
        dropTable(QStringLiteral("qt_item"));
        exec(QStringLiteral("create table qt_item (id integer primary key, n numeric, s varchar(20), "
                            "d timestamp)"));
        exec(
            QStringLiteral("insert into qt_item (id, n, s, d) values (1, 1.5, 'um', '2026-03-04 05:06:07')"));
        exec(QStringLiteral("insert into qt_item (id, n, s, d) values (2, 2, 'dois', null)"));
    }

    // Counts the matching rows with a query of its own, so the query under test keeps its state.
    // The condition is pasted into the SQL, so pass fixed text only.
    qint64 count(const QString& where)
    {
        Query q;
        q.setSql(QStringLiteral("select count(*) as c from qt_item where ") + where);
        q.open();
        return q.fieldByName(QStringLiteral("c")).asInteger();
    }
};

TEST_P(QueryTest, RepeatedAndNumericNamesTakeOneValueAndLiteralsStayAlone)
{
    Query q;
    // The lines must stay separate: joined into one, the "--" comment would swallow the "from"
    // clause. The names in literals and comments are not parameters, which leaves ID and 1.
    q.setSql(QStringList {
        QStringLiteral("select id, ':id' as lit, s -- :id in a comment"),
        QStringLiteral("from qt_item /* :nope */ where (id = :Id or n = :id) and s <> :1 and 'x:1' <> :1"),
    });
    EXPECT_EQ(q.paramNames(), (QStringList { QStringLiteral("ID"), QStringLiteral("1") }));
    // One value serves both places: row 2 has id 2 and n 2, and its "dois" differs from "um", so
    // exactly that row is found.
    q.paramByName(QStringLiteral("ID")).setAsFloat(2);
    q.paramByName(QStringLiteral("1")).setAsString(QStringLiteral("um"));
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName(QStringLiteral("lit")).asString(), QStringLiteral(":id"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("S")).asString(), QStringLiteral("dois"));
}

TEST_P(QueryTest, ParameterKeepsItsValueAcrossReopensAndSqlChanges)
{
    Query q;
    q.setSql(QStringLiteral("select s from qt_item where id = :id"));
    q.paramByName(QStringLiteral("id")).setAsInteger(1);
    q.open();
    q.close();
    EXPECT_FALSE(q.active());
    // Closing ends the active state, but the fetched row can still be read.
    EXPECT_EQ(q.fieldByName(QStringLiteral("s")).asString(), QStringLiteral("um")) << "closed keeps its rows";
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("s")).asString(), QStringLiteral("um"));

    // Only s is set for the new SQL. Row 1 is found because :ID is the same parameter as the
    // earlier :id and still holds 1.
    q.setSql(QStringLiteral("select id from qt_item where id = :ID and s = :s"));
    q.paramByName(QStringLiteral("s")).setAsString(QStringLiteral("um"));
    q.open();
    EXPECT_EQ(q.recordCount(), 1) << "ID kept its value through the new SQL";

    q.setSql(QStringLiteral("select id from qt_item"));
    // A parameter that the new SQL no longer names is dropped, and asking for it throws instead of
    // creating it.
    EXPECT_FALSE(q.hasParam(QStringLiteral("id")));
    EXPECT_THROW(q.paramByName(QStringLiteral("id")), DbError);
}

TEST_P(QueryTest, EmptyResultReadsAsNullZeroAndEmptyText)
{
    Query q;
    q.setSql(QStringLiteral("select id, s, d from qt_item where id = :id"));
    q.paramByName(QStringLiteral("id")).setAsFloat(99);
    q.open();
    EXPECT_TRUE(q.isEmpty());
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.recNo(), 0);
    // The columns are known even without rows, so a known name reads as null and an unknown one
    // still throws.
    EXPECT_TRUE(q.fieldExists(QStringLiteral("S")));
    EXPECT_TRUE(q.fieldByName(QStringLiteral("id")).value().isNull());
    EXPECT_EQ(q.fieldByName(QStringLiteral("id")).asFloat(), 0);
    EXPECT_EQ(q.fieldByName(QStringLiteral("s")).asString(), QString());
    EXPECT_FALSE(q.fieldByName(QStringLiteral("d")).asDateTime().isValid());
    EXPECT_FALSE(q.fieldExists(QStringLiteral("nope")));
    EXPECT_THROW(q.fieldByName(QStringLiteral("nope")), DbError);
}

TEST_P(QueryTest, CursorWalksRowsAndExecSqlCountsRows)
{
    Query q;
    q.setSql(QStringLiteral("select id from qt_item order by id"));
    q.open();
    QList<qint64> seen;
    // Opening already stands on the first row, so eof() is tested before reading and next() comes
    // last.
    for (; !q.eof(); q.next())
        seen.append(q.fieldByName(QStringLiteral("ID")).asInteger());
    EXPECT_EQ(seen, (QList<qint64> { 1, 2 }));
    // The loop has run past the end; last() steps back onto a row. Row numbers start at 1.
    q.last();
    EXPECT_EQ(q.recNo(), 2);
    q.first();
    EXPECT_TRUE(q.bof());
    EXPECT_EQ(q.recNo(), 1);

    Query u;
    u.setSql(QStringLiteral("update qt_item set n = n + :k"));
    u.paramByName(QStringLiteral("k")).setAsFloat(1);
    // Both rows of the table are updated. The statement yields no rows to read, so the query does
    // not become active.
    EXPECT_EQ(u.execSql(), 2);
    EXPECT_FALSE(u.active());
}

TEST_P(QueryTest, ColumnsReportKindsAndRepeatedNamesGetSuffixes)
{
    Query q;
    q.setSql(QStringLiteral(
        "select a.id, b.id, a.id, a.n, a.s, a.d, max(a.d) as latest, a.id + 1 as plus "
        "from qt_item a, qt_item b where a.id = 1 and b.id = 2 group by a.id, b.id, a.n, a.s, a.d"));
    q.open();
    // The three id columns become ID, ID_1 and ID_2 from left to right, so ID_1 is b.id and reads
    // 2 below.
    EXPECT_EQ(q.fieldNames(), (QStringList { "ID", "ID_1", "ID_2", "N", "S", "D", "LATEST", "PLUS" }));
    // SQLite declares no type for expressions, so the kinds of max(a.d) and a.id + 1 cannot come
    // from the table definition there.
    const QList<FieldKind> kinds { FieldKind::Number, FieldKind::Number, FieldKind::Number, FieldKind::Number,
        FieldKind::Text, FieldKind::DateTime, FieldKind::DateTime, FieldKind::Number };
    for (int i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(q.field(i).kind(), kinds[i]) << q.fieldNames()[i].toStdString();
    EXPECT_EQ(q.fieldByName(QStringLiteral("id_1")).asInteger(), 2);
    EXPECT_EQ(q.fieldByName(QStringLiteral("n")).value().typeId(), QMetaType::Double);
    EXPECT_EQ(
        q.fieldByName(QStringLiteral("latest")).asDateTime(), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
}

// A statement's columns are named once and kept; a table changed under it still shows its columns.
TEST_P(QueryTest, RepeatedStatementFollowsItsTablesColumns)
{
    Query q;
    // The star already brings id, so the second one gets a suffix. A column added later lands
    // between the two, which would expose names kept by position.
    q.setSql(QStringLiteral("select *, id from qt_item where id = 1"));
    // Repeated so that later rounds run a statement that is already known.
    for (int i = 0; i < 3; ++i) {
        q.close();
        q.open();
        EXPECT_EQ(q.fieldNames(), (QStringList { "ID", "N", "S", "D", "ID_1" }));
    }
    exec(QStringLiteral("alter table qt_item add column extra varchar(5)"));
    exec(QStringLiteral("update qt_item set extra = 'x'"));
    q.close();
    if (GetParam() == testsupport::Backend::Postgres) {
        // The server's kept plan refuses the new row shape once; the statement is then planned again.
        try {
            q.open();
            ADD_FAILURE() << "the kept plan ran with the old columns";
        } catch (const DbError& e) {
            EXPECT_EQ(e.sqlState(), QStringLiteral("0A000"));
        }
    }
    // The second attempt on Postgres, the first on SQLite.
    q.open();
    EXPECT_EQ(q.fieldNames(), (QStringList { "ID", "N", "S", "D", "EXTRA", "ID_1" }));
    EXPECT_EQ(q.fieldByName(QStringLiteral("extra")).asString(), QStringLiteral("x"));
    // The last column moved one place to the right, and its name has to move with it.
    EXPECT_EQ(q.fieldByName(QStringLiteral("id_1")).asInteger(), 1);
}

TEST_P(QueryTest, QuotedAliasKeepsItsCaseUnquotedIsUpperCase)
{
    Query q;
    q.setSql(QStringLiteral("select id \"Data\", s as Nome, n \"MiXed Name\" from qt_item where id = 1"));
    q.open();
    EXPECT_EQ(q.fieldNames(), (QStringList { "Data", "NOME", "MiXed Name" }));
    // The quoted name keeps its letters in the list, yet the lookup ignores case.
    EXPECT_EQ(q.fieldByName(QStringLiteral("DATA")).asInteger(), 1);
}

TEST_P(QueryTest, EmptyTextBindsAsNullAndNullStaysNull)
{
    Query q;
    q.setSql(QStringLiteral("insert into qt_item (id, s, n) values (:id, :s, :n)"));
    q.paramByName(QStringLiteral("id")).setAsInteger(3);
    q.paramByName(QStringLiteral("s")).setAsString(QString(""));
    q.paramByName(QStringLiteral("n")).setValue(QVariant());
    q.execSql();
    // Tested in SQL, where "is null" tells a stored null from empty text; asString() would read
    // the same for both.
    EXPECT_EQ(count(QStringLiteral("id = 3 and s is null and n is null")), 1);
}

TEST_P(QueryTest, DatesRoundTripAndDayRangesUseDateValues)
{
    // Two seconds before midnight, so that a day range that ends too early would miss it.
    const QDateTime stamp(QDate(2026, 12, 31), QTime(23, 59, 58));
    Query ins;
    ins.setSql(QStringLiteral("insert into qt_item (id, d) values (:id, :d)"));
    ins.paramByName(QStringLiteral("id")).setAsFloat(10);
    ins.paramByName(QStringLiteral("d")).setAsDateTime(stamp);
    ins.execSql();
    // The same statement again with new values; row 11 falls exactly on the midnight that ends the
    // first range.
    ins.paramByName(QStringLiteral("id")).setAsFloat(11);
    ins.paramByName(QStringLiteral("d")).setAsDate(QDate(2027, 1, 1));
    ins.execSql();

    Query q;
    // The lower bound is included and the upper one is not. For 31 December the row at 23:59:58 is
    // in and the one at 00:00 on 1 January is out, so no row belongs to two days.
    q.setSql(QStringLiteral("select id, d from qt_item where d >= :dia and d < :dia_seguinte order by id"));
    q.paramByName(QStringLiteral("dia")).setAsDate(stamp.date());
    q.paramByName(QStringLiteral("dia_seguinte")).setAsDate(stamp.date().addDays(1));
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName(QStringLiteral("d")).asDateTime(), stamp);
    EXPECT_EQ(q.fieldByName(QStringLiteral("d")).value().toDateTime().timeSpec(), Qt::LocalTime);

    Query same;
    same.setSql(QStringLiteral("select id from qt_item where d = :d"));
    // The same moment with another clock reading where local time is not UTC. The column holds no
    // zone, so the value has to be turned back into local time before it is compared.
    same.paramByName(QStringLiteral("d")).setAsDateTime(stamp.toUTC());
    same.open();
    EXPECT_EQ(same.recordCount(), 1) << "a UTC value binds as the same local time";

    // The range moved on by one day now finds the midnight row alone.
    q.paramByName(QStringLiteral("dia")).setAsDate(QDate(2027, 1, 1));
    q.paramByName(QStringLiteral("dia_seguinte")).setAsDate(QDate(2027, 1, 2));
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName(QStringLiteral("d")).asDateTime(), QDateTime(QDate(2027, 1, 1), QTime(0, 0)));

    // Every field of the text keeps its leading zeros.
    const QDateTime early(QDate(999, 3, 4), QTime(5, 6, 7));
    // Where dates are compared as text, "999-03-04" without its leading zero would sort after
    // "2026-12-31" and fall out of the range.
    ins.paramByName(QStringLiteral("id")).setAsFloat(12);
    ins.paramByName(QStringLiteral("d")).setAsDateTime(early);
    ins.execSql();
    q.paramByName(QStringLiteral("dia")).setAsDate(early.date());
    q.paramByName(QStringLiteral("dia_seguinte")).setAsDate(early.date().addDays(1));
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName(QStringLiteral("d")).asDateTime(), early);
}

TEST_P(QueryTest, NumbersBindByTypeAndReadAsText)
{
    auto& format = platform::Format::instance();
    const QChar separator = format.decimalSeparator();
    // The comma is for text shown to people. Numbers bound below must still reach the database
    // with a point.
    format.setDecimalSeparator(u',');
    Query q;
    q.setSql(QStringLiteral("update qt_item set n = :n where id = :id"));
    q.paramByName(QStringLiteral("n")).setAsFloat(0.125);
    // A whole number set as a float has to match the integer key.
    q.paramByName(QStringLiteral("id")).setAsFloat(2.0);
    EXPECT_EQ(q.execSql(), 1);
    // Small enough that its usual text form has an exponent, which must survive the trip; it is
    // compared exactly below.
    q.paramByName(QStringLiteral("n")).setAsFloat(1e-7);
    q.paramByName(QStringLiteral("id")).setAsInteger(1);
    EXPECT_EQ(q.execSql(), 1);
    Query r;
    r.setSql(QStringLiteral("select n from qt_item order by id"));
    r.open();
    EXPECT_EQ(r.fieldByName(QStringLiteral("n")).asFloat(), 1e-7);
    r.next();
    EXPECT_EQ(r.fieldByName(QStringLiteral("n")).asString(), QStringLiteral("0,125"));
    format.setDecimalSeparator(separator);
}

TEST_P(QueryTest, BlobsRoundTripAndReportTheirKind)
{
    dropTable(QStringLiteral("qt_blob"));
    exec(QStringLiteral("create table qt_blob (id integer, b %1)").arg(isPostgres() ? "bytea" : "blob"));
    // The length is given because the data starts with a zero byte, where a C string would end.
    // The backslash and the quotes would be changed if the bytes were handled as SQL text.
    const QByteArray bytes("\x00\x01\xff\\x'\"", 7);
    Query q;
    q.setSql(QStringLiteral("insert into qt_blob (id, b) values (1, :b)"));
    q.paramByName(QStringLiteral("b")).setAsBlob(bytes);
    q.execSql();
    q.setSql(QStringLiteral("select b from qt_blob"));
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("b")).kind(), FieldKind::Blob);
    EXPECT_EQ(q.fieldByName(QStringLiteral("b")).asBytes(), bytes);
}

TEST_P(QueryTest, ErrorsCarryTheServersMessage)
{
    Query q;
    q.setSql(QStringLiteral("select * from qt_missing_table"));
    try {
        q.open();
        FAIL() << "no error";
    } catch (const DbError& e) {
        // The wording differs between the backends and is matched in English.
        EXPECT_TRUE(e.message().contains(isPostgres() ? "does not exist" : "no such table")) << e.what();
        if (isPostgres()) {
            EXPECT_EQ(e.sqlState(), QStringLiteral("42P01"));
        }
    }
    // Repeats the key of row 1. The same state code is expected on both backends, so the SQLite
    // side has to report the violation under the code Postgres uses.
    q.setSql(QStringLiteral("insert into qt_item (id) values (1)"));
    try {
        q.execSql();
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.sqlState(), QStringLiteral("23505")) << e.what();
    }
    // An unknown alias is accepted by the constructor and refused at opening.
    Query other(QStringLiteral("No_Such_Alias"));
    other.setSql(QStringLiteral("select 1"));
    EXPECT_THROW(other.open(), DbError);
}

// Queries opened together read what each would alone; a failure among them leaves every one as it
// was, fails the unit, and spoils no statement the session prepares meanwhile.
TEST_P(QueryTest, QueriesOpenedTogetherReadAsAloneAndFailTogether)
{
    Query um;
    um.setSql(QStringLiteral("select s from qt_item where id = :id"));
    Query dois;
    // :de is the round number. From 0 and from 1 both rows count, from 2 only row 2 does, so c is
    // 2, 2 and 1. The largest n is 2 each time, as row 2 is in all three ranges.
    dois.setSql(QStringLiteral("select count(*) as c, max(n) as m from qt_item where id >= :de"));
    Query falha;
    falha.setSql(QStringLiteral("select s from qt_item_missing where id = :id"));
    for (int vez = 0; vez < 3; ++vez) { // the second time the server prepares them
        // Closed first, so that active() afterwards is the work of openTogether(). Each round also
        // sets new values, so rows left from the round before would be noticed.
        um.close();
        dois.close();
        um.paramByName(QStringLiteral("id")).setAsInteger(2);
        dois.paramByName(QStringLiteral("de")).setAsInteger(vez);
        Query::openTogether({ &um, &dois });
        EXPECT_TRUE(um.active() && dois.active());
        EXPECT_EQ(um.fieldByName(QStringLiteral("s")).asString(), QStringLiteral("dois"));
        EXPECT_EQ(dois.fieldByName(QStringLiteral("c")).asInteger(), vez == 2 ? 1 : 2) << vez;
        EXPECT_DOUBLE_EQ(dois.fieldByName(QStringLiteral("m")).asFloat(), 2);
    }

    Query tres;
    tres.setSql(QStringLiteral("select id from qt_item where s = :s"));
    tres.paramByName(QStringLiteral("s")).setAsString(QStringLiteral("um"));
    falha.paramByName(QStringLiteral("id")).setAsInteger(1);
    // The second round meets whatever the first failure left behind in the session.
    for (int vez = 0; vez < 2; ++vez) {
        um.close();
        tres.close();
        // The failing query stands in the middle: um, before it, must not stay open although it
        // could run alone, and tres, after it, must not open either.
        EXPECT_THROW(Query::openTogether({ &um, &falha, &tres }), DbError);
        EXPECT_FALSE(um.active() || falha.active() || tres.active()) << vez;
    }
    // Its preparation was cut short with the failure: prepared again, it runs.
    tres.open();
    EXPECT_EQ(tres.fieldByName(QStringLiteral("id")).asInteger(), 1);

    // The exception leaves the block before commit(), so destroying the transaction has to undo
    // the insert.
    EXPECT_THROW(
        {
            platform::db::Transaction unidade;
            exec(QStringLiteral("insert into qt_item (id, s) values (3, 'tres')"));
            Query::openTogether({ &falha, &um });
            unidade.commit();
        },
        DbError);
    EXPECT_EQ(count(QStringLiteral("id = 3")), 0);
    // These are the two rows from SetUp(). The count also shows that no failed transaction is left
    // open, in which Postgres would refuse further statements.
    EXPECT_EQ(count(QStringLiteral("1 = 1")), 2) << "the session stays usable";
}

TEST_P(QueryTest, SeveralThreadsShareOneConnection)
{
    constexpr int threads = 4;
    constexpr int perThread = 25;
    std::vector<std::thread> workers;
    std::atomic<int> failures { 0 };
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, &failures] {
            // Each thread has its own Query objects; what they share is the connection behind
            // them.
            Query ins;
            ins.setSql(QStringLiteral("insert into qt_item (id, s) values (:id, :s)"));
            Query sel;
            sel.setSql(QStringLiteral("select s from qt_item where id = :id"));
            for (int i = 0; i < perThread; ++i) {
                // Gives each thread its own block of 25 keys, from 100 to 124 for thread 0 up to
                // 175 to 199 for thread 3, clear of rows 1 and 2.
                const int id = 100 + t * perThread + i;
                // Caught inside the thread, since an exception that leaves a thread function ends
                // the process.
                try {
                    ins.paramByName(QStringLiteral("id")).setAsInteger(id);
                    ins.paramByName(QStringLiteral("s")).setAsString(QString::number(id));
                    ins.execSql();
                    sel.paramByName(QStringLiteral("id")).setAsInteger(id);
                    sel.open();
                    // Another thread's result mixed into this one would show up as a different
                    // number.
                    if (sel.fieldByName(QStringLiteral("s")).asString() != QString::number(id))
                        ++failures;
                } catch (const DbError&) {
                    ++failures;
                }
            }
        });
    }
    // The threads use failures by reference, so they must end before it is judged or goes out of
    // scope.
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(count(QStringLiteral("id >= 100")), threads * perThread);
}

INSTANTIATE_BACKENDS(QueryTest);

} // namespace
