/*
 * Checks the installed host schema end to end by opening a database through the test support,
 * running SQL and comparing what comes back. The tests up to the two instantiations take the
 * backend as their parameter, except the role test, which is tied to PostgreSQL. params(),
 * scalar() and numbers() carry most of the traffic: they bind named values and reduce a result to
 * one value or a set. Tests that show what sessions share or keep apart use the on-disk fixture
 * and open a second connection on the database of the first. The last fixture leaves the library
 * aside and runs the schema tool as a separate process, judging it by its exit code, its error
 * text and the folder it leaves.
 */
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "schema/SchemaInstaller.h"
#include "tests/support/HostDatabase.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

using platform::db::BoundValue;
using platform::db::Connection;
using platform::db::DbError;
using platform::db::ParamType;
using platform::db::ParamValues;
using testsupport::Backend;

namespace
{

// Builds the parameter map with upper-case names, which is how the connection expects them: {
// "nome", x } is stored under NOME and still fills :nome in the SQL. Tests that fill a map by hand
// write the upper-case name themselves.
ParamValues params(std::initializer_list<std::pair<QString, QVariant>> values)
{
    ParamValues out;
    for (const auto& [name, value] : values) {
        // Only a QDate gets its own type. A QDateTime would go as Unknown, so the formatting test
        // below builds its DateTime parameter by hand.
        const ParamType type = value.typeId() == QMetaType::QDate ? ParamType::Date : ParamType::Unknown;
        out.insert(name.toUpper(), BoundValue { type, value });
    }
    return out;
}

QVariant scalar(Connection& c, const QString& sql, const ParamValues& p = {})
{
    const auto result = c.execute(sql, p);
    return result.rows.isEmpty() ? QVariant() : result.rows.first().first();
}

// Collects the first column as a set, so row order and repeated values play no part in a
// comparison. A null would enter the set as 0.
QSet<double> numbers(Connection& c, const QString& sql)
{
    QSet<double> out;
    for (const auto& row : c.execute(sql).rows)
        out.insert(row.first().toDouble());
    return out;
}

// Gives each test a database of its own, opened in SetUp() for the backend that the test is run
// with. Changes made by one test, such as sequence values taken or a scale port rewritten, are
// therefore not seen by the next.
class HostDatabaseTest : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override { db_ = testsupport::openHostDatabase(GetParam(), true, onDisk_); }
    Connection& db() { return *db_; }
    QVariant value(const QString& sql, const ParamValues& p = {}) { return scalar(*db_, sql, p); }
    bool isPostgres() const { return GetParam() == Backend::Postgres; }

    // Read once, by SetUp(). A derived fixture has to change it in its constructor, which
    // GoogleTest runs before SetUp(); a later change has no effect on the database already opened.
    bool onDisk_ = false;
    // Owns the first session. Second connections are opened from it and held by the tests
    // themselves.
    std::unique_ptr<Connection> db_;
};

// Tests that need a second session on the same database.
class TwoSessionsTest : public HostDatabaseTest
{
protected:
    TwoSessionsTest() { onDisk_ = true; }
};

TEST_P(HostDatabaseTest, installsTablesAndDemoPlant)
{
    // The tables expected to be empty are listed too: counting a table that was not installed
    // throws, so a 0 here also proves that the table exists.
    const struct {
        const char* table;
        int rows;
    } cases[] = {
        { "kavro_pcp.linha_producao", 4 },
        { "kavro_pcp.usuario_linha_producao", 4 },
        { "kavro_pcp.pre_etiqueta", 8000 },
        { "kavro_pcp.tabela_pcp", 9 },
        { "kavro_pcp.item_tabela_pcp", 36 },
        { "kavro_pcp.parametro_balanca", 1 },
        { "kavro_ven.layout_exp", 3 },
        { "kavro_ven.produto", 4 },
        { "kavro.traducao_erro", 7 },
        { "kavro_pcp.lote_entrada", 0 },
        { "kavro_pcp.producao_automatica", 0 },
        { "kavro_fis.inconsistencia_contabilizacao", 0 },
        { "kavro_pec.registro_abate", 0 },
        { "kavro_pcp.conta_corrente_lote", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            value(QStringLiteral("select count(*) from %1").arg(QLatin1String(c.table))).toInt(), c.rows)
            << c.table;
}

TEST_P(HostDatabaseTest, installingAgainFailsNamingTheScript)
{
    // The fixture has already installed the schema, so the scripts meet objects that exist. Only
    // the ".sql: " part is compared, because the text around it depends on the script and on the
    // backend.
    try {
        schema::install(db());
        FAIL() << "a second install must fail";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String(".sql: "))) << qPrintable(e.message());
    }
}

TEST_P(HostDatabaseTest, sequencesCountUpPerNameInAnyCase)
{
    // Two spellings of one name share a counter and give 1, then 2, while the next name starts at
    // its own 1. The label sequence begins far higher, above the keys of the demo labels.
    EXPECT_EQ(value("select nextval('KAVRO_PCP.SQ_NUMERO_CAIXA')").toDouble(), 1);
    EXPECT_EQ(value("select nextval('kavro_pcp.sq_numero_caixa')").toDouble(), 2);
    EXPECT_EQ(value("select nextval('kavro_pcp.sq_lote_entrada')").toDouble(), 1);
    EXPECT_EQ(value("select nextval('kavro_pcp.sq_pre_etiqueta')").toDouble(), 2000000001.0);
    // The name comes as a bound value in a third spelling. It continues the counter that gave 1
    // two statements earlier, so it must give 2.
    EXPECT_EQ(
        value("select nextval(:nome)", params({ { "nome", "Kavro_Pcp.Sq_Lote_Entrada" } })).toDouble(), 2);

    // Inside a statement that writes, as the station's inserts use it.
    db().execute("insert into kavro_pcp.segunda_via (id_lote_entrada, id_motivo_segunda_via, estacao) "
                 "values (1, 1, 'A')");
    db().execute("insert into kavro_pcp.segunda_via (id_segunda_via, id_lote_entrada, estacao) "
                 "select nextval('kavro_pcp.sq_segunda_via'), 2, 'B'");
    // The first insert left its key out and the second asked the sequence for one. Getting exactly
    // 1 and 2 shows that the default key and the explicit nextval draw on the same counter.
    EXPECT_EQ(numbers(db(), "select id_segunda_via from kavro_pcp.segunda_via"), (QSet<double> { 1, 2 }));

    // An unknown name has to fail; a counter started on demand would hide a misspelt sequence and
    // hand out keys from 1 again.
    EXPECT_THROW(value("select nextval('kavro_pcp.sq_nao_existe')"), DbError);
}

// A list of keys bound as one parameter, as the order search passes its candidate orders.
TEST_P(HostDatabaseTest, numberListTakesKeysAsOneParameter)
{
    // The function is used as a subquery of "in", so one fixed statement serves a list of any
    // length and its text doesn't change with the number of keys.
    const QString orders = "select id_tabela_pcp from kavro_pcp.tabela_pcp "
                           "where id_tabela_pcp in (select numero from lista_numeros(:lista))";
    const QString listed = "select numero from lista_numeros(:lista)";
    const struct {
        const char* list;
        QSet<double> numbers;
    } cases[] = {
        { "1.5", { 1.5 } },
        { " 7 , 8,9", { 7, 8, 9 } },
        { "", {} }, // an empty text binds as null
        { "  ", {} },
    };
    // Blanks around a number are ignored, so " 7 , 8,9" gives 7, 8 and 9, and a list that is null
    // or only blanks gives no rows instead of an error.
    for (const auto& c : cases) {
        QSet<double> got;
        for (const auto& row : db().execute(listed, params({ { "lista", c.list } })).rows)
            got.insert(row.first().toDouble());
        EXPECT_EQ(got, c.numbers) << c.list;
    }
    const auto demoOrders = numbers(db(), "select id_tabela_pcp from kavro_pcp.tabela_pcp order by 1 limit 2");
    ASSERT_EQ(demoOrders.size(), 2);
    QStringList texts;
    // Fifteen significant digits keep whole keys in plain notation. With the default of six, a key
    // such as 1000200005 would be written as 1.0002e+09 and would no longer match.
    for (double n : demoOrders)
        texts << QString::number(n, 'g', 15);
    QSet<double> found;
    // The extra key 999999999 belongs to no order and must simply find nothing, leaving the two
    // demo orders as the whole result.
    for (const auto& row : db().execute(orders, params({ { "lista", texts.join(',') + ",999999999" } })).rows)
        found.insert(row.first().toDouble());
    EXPECT_EQ(found, demoOrders);
    // One entry that is no number fails the statement as a whole; the valid 1 before it is not
    // returned on its own.
    EXPECT_THROW(db().execute(listed, params({ { "lista", "1,x" } })), DbError);
}

TEST_P(TwoSessionsTest, sessionRoutinesKeepStatePerSession)
{
    // The database clock is compared with the local one within five seconds, since the two are
    // read at different moments. sysdate() carries whole seconds, which other tests here have to
    // reckon with.
    const QDateTime now = value("select sysdate()").toDateTime();
    EXPECT_LE(qAbs(now.secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_EQ(now.time().msec(), 0);
    // The argument is an offset in days and the result has no time of day: 1 means midnight at the
    // start of tomorrow.
    EXPECT_EQ(value("select data_servidor(1)").toDateTime(),
        QDateTime(QDate::currentDate().addDays(1), QTime(0, 0)));

    const QString user = value("select db_user()").toString();
    EXPECT_FALSE(user.isEmpty());
    // User names are stored and compared in upper case, so db_user() has to return them that way
    // or lookups by user would find no rows.
    EXPECT_EQ(user, user.toUpper());
    if (!isPostgres()) {
        EXPECT_EQ(user, "KAVRO");
    }

    // A session starts with company 1. This one moves to 7, the other still reads 1 and then sets
    // 2, and the last check must still read 7, so the value is kept neither in a shared row nor
    // per process.
    EXPECT_EQ(value("select get_empresa()").toDouble(), 1);
    value("select set_empresa(:empresa)", params({ { "empresa", 7.0 } }));
    EXPECT_EQ(value("select get_empresa()").toDouble(), 7);

    auto other = testsupport::openSecondConnection(db());
    EXPECT_EQ(scalar(*other, "select get_empresa()").toDouble(), 1);
    scalar(*other, "select set_empresa(2)");
    EXPECT_EQ(value("select get_empresa()").toDouble(), 7);
}

// A box's record names the lot entry its unit just inserted by the session's last sequence value.
TEST_P(TwoSessionsTest, currvalIsTheSessionsLastNextval)
{
    // Nothing has been taken in this session, so there is no last value to return. An error is
    // better here than a 0 that a record could then store as the key of its lot entry.
    EXPECT_THROW(value("select currval('kavro_pcp.sq_lote_entrada')"), DbError) << "none taken yet";
    auto other = testsupport::openSecondConnection(db());
    const double mine = value("select nextval('kavro_pcp.sq_lote_entrada')").toDouble();
    const double theirs
        = scalar(*other, QStringLiteral("select nextval('Kavro_Pcp.Sq_Lote_Entrada')")).toDouble();
    // The counter itself is shared: if this session takes 1, the other takes 2. currval then has
    // to give 1 here and 2 there, although 2 was the last number handed out overall.
    EXPECT_EQ(theirs, mine + 1);
    EXPECT_EQ(value("select currval('kavro_pcp.sq_lote_entrada')").toDouble(), mine);
    EXPECT_EQ(scalar(*other, QStringLiteral("select currval('kavro_pcp.sq_lote_entrada')")).toDouble(), theirs);
}

TEST_P(TwoSessionsTest, keyListsArePrivateToTheSession)
{
    auto other = testsupport::openSecondConnection(db());
    // The number is bound as text and read back as a number, so the insert also covers the
    // conversion. Rows are grouped by chave, and two sessions may use the same chave at the same
    // time.
    const QString insert = "insert into kavro.clausula_in (chave, numero) values (:chave, :dados)";
    db().execute(insert, params({ { "chave", 9 }, { "dados", "101" } }));
    db().execute(insert, params({ { "chave", 9 }, { "dados", "102" } }));
    db().execute(insert, params({ { "chave", 8 }, { "dados", "5" } }));
    other->execute(insert, params({ { "chave", 9 }, { "dados", "201" } }));

    const QString read = "select numero from kavro.clausula_in where chave = 9";
    EXPECT_EQ(numbers(db(), read), (QSet<double> { 101, 102 }));
    EXPECT_EQ(numbers(*other, read), (QSet<double> { 201 }));

    // The delete names only chave 9, yet it must reach neither the other session's 201 under that
    // chave nor this session's 5 under chave 8.
    db().execute("delete from kavro.clausula_in where chave = 9");
    EXPECT_TRUE(numbers(db(), read).isEmpty());
    EXPECT_EQ(numbers(*other, read), (QSet<double> { 201 }));
    EXPECT_EQ(numbers(db(), "select numero from kavro.clausula_in where chave = 8"), (QSet<double> { 5 }));
}

// The host's hand-over rows belong to the session that wrote them: a station sharing the database
// never consumes another station's rows.
TEST_P(TwoSessionsTest, sessionRowsArePrivateToTheSession)
{
    auto other = testsupport::openSecondConnection(db());
    const QString insert = "insert into kavro.kavro_session (name, c_value, n_value) values (:n, :c, :o)";
    db().execute(insert, params({ { "n", "*BDE*LANGUAGE" }, { "c", "2" }, { "o", 1 } }));
    db().execute(insert, params({ { "n", "*BDE*DEFAULT COMPANY" }, { "c", "1" }, { "o", 2 } }));
    // The same name is written again by the other session with another value. It must neither
    // collide with the first row nor replace it, which the "2" read below confirms.
    other->execute(insert, params({ { "n", "*BDE*LANGUAGE" }, { "c", "3" }, { "o", 1 } }));

    const QString read = "select * from kavro.kavro_session where name like '*BDE*%' order by n_value";
    const auto mine = db().execute(read);
    ASSERT_EQ(mine.rows.size(), 2);
    // "select *" shows just the three columns that were written; whatever ties a row to its
    // session must stay out of sight, since readers may rely on the column list.
    EXPECT_EQ(mine.columns.size(), 3);
    EXPECT_EQ(mine.rows[0][1].toString(), "2");

    other->execute("delete from kavro.kavro_session where name like '*BDE*%'");
    EXPECT_TRUE(other->execute(read).rows.isEmpty());
    EXPECT_EQ(db().execute(read).rows.size(), 2);
}

// The accounting inconsistencies one station published are listed and deleted by that station only.
TEST_P(TwoSessionsTest, publishedInconsistenciesArePrivateToTheSession)
{
    auto other = testsupport::openSecondConnection(db());
    const QString list = "select documento from kavro_fis.inconsistencia_contabilizacao order by documento";
    db().execute(
        "insert into kavro_fis.inconsistencia_pendente (usuario, codigo_empresa, documento, descricao_erro) "
        "values (db_user(), 1, 'NF-1', 'Conta não informada')");
    // Publishing picks up the pending rows of db_user(), which is why the insert above stores that
    // name as usuario.
    value("select grava_inconsistencia()");
    // Clearing concerns the pending rows, not the published ones: the listing below still finds
    // NF-1 after this call.
    EXPECT_EQ(value("select zera_inconsistencia()").toDouble(), 1);
    other->execute(
        "insert into kavro_fis.inconsistencia_contabilizacao (codigo_empresa, documento) values (2, 'NF-2')");

    const auto mine = db().execute(list);
    ASSERT_EQ(mine.rows.size(), 1);
    EXPECT_EQ(mine.rows[0][0].toString(), "NF-1");
    EXPECT_EQ(db().execute("select * from kavro_fis.inconsistencia_contabilizacao").columns.size(), 6);
    // This delete has no condition, yet it removes only NF-2, the row of the session that runs it.
    // NF-1 goes only when its own session deletes it.
    other->execute("delete from kavro_fis.inconsistencia_contabilizacao");
    EXPECT_TRUE(other->execute(list).rows.isEmpty());
    EXPECT_EQ(db().execute(list).rows.size(), 1);
    db().execute("delete from kavro_fis.inconsistencia_contabilizacao");
    EXPECT_TRUE(db().execute(list).rows.isEmpty());
}

// Rows an ended session left behind never show in a new session, even one that got the same
// PostgreSQL backend pid, and they are purged when the new session first writes.
TEST_P(TwoSessionsTest, keyListsOfEndedSessionsDoNotLeak)
{
    // Opened before the leftovers are written, because the PostgreSQL branch needs the backend pid
    // of this very session to build a row that looks like its own.
    auto fresh = testsupport::openSecondConnection(db());
    // The leftovers are written by another session, so that the new session's first write is
    // the one through the view.
    if (isPostgres()) {
        // Row 901 carries the live pid with a token of another session and 902 a pid of 0. If the
        // view compared the pid alone, 901 would show up in the new session.
        const QVariant pid = scalar(*fresh, "select pg_backend_pid()");
        db().execute("insert into kavro.clausula_in_sessao (sessao_pid, sessao_token, chave, numero) "
                     "values (:pid, 'ended', 9, 901), "
                     "(0, 'ended', 9, 902)",
            params({ { "pid", pid } }));
    } else {
        // SQLite has no backend pid, so the rows get made-up session numbers and a creation time
        // two days back, which marks them as left over from earlier.
        db().execute("insert into kavro.clausula_in_sessao (sessao, criado, chave, numero) "
                     "values (12345, julianday('now') - 2, 9, 901), (12346, julianday('now') - 2, 9, 902)");
    }
    const QString read = "select numero from kavro.clausula_in where chave = 9";
    EXPECT_TRUE(numbers(*fresh, read).isEmpty());

    // Reading alone has only hidden the leftovers; this write is what must remove them. The count
    // below therefore goes to the underlying table, since the view would report none in either
    // case.
    fresh->execute("insert into kavro.clausula_in (chave, numero) values (9, 1)");
    EXPECT_EQ(numbers(*fresh, read), (QSet<double> { 1 }));
    EXPECT_EQ(
        scalar(*fresh, "select count(*) from kavro.clausula_in_sessao where numero in (901, 902)").toInt(),
        0);
}

TEST_P(HostDatabaseTest, orderStateRoutinesFollowTheHistory)
{
    // Without any history the two routines differ: the readable state falls back to "Não
    // Iniciada", while the raw code is null.
    EXPECT_EQ(value("select situacao_tabela_pcp(100)").toString(), "Não Iniciada");
    EXPECT_TRUE(value("select situacao_historico(100)").isNull());

    const struct {
        const char* historico;
        const char* situacao;
    } cases[] = { { "A", "Iniciada" }, { "P", "Pausada" }, { "S", "Iniciada" }, { "F", "Finalizada" } };
    int id = 0;
    for (const auto& c : cases) {
        // Each pass adds a row with a higher id, and the newest must decide the state; S reads the
        // same as A. sysdate() has whole seconds, so rows added within one second share
        // data_inicio and the later row must win that tie as well.
        db().execute("insert into kavro_pcp.historico_horas_tabela_pcp (id_historico_horas_tabela_pcp, "
                     "id_tabela_pcp, situacao, data_inicio) values (:id, 100, :s, sysdate())",
            params({ { "id", ++id }, { "s", QString::fromLatin1(c.historico) } }));
        EXPECT_EQ(value("select situacao_tabela_pcp(100)").toString(), QString::fromUtf8(c.situacao));
        EXPECT_EQ(value("select situacao_historico(100)").toString(), QLatin1String(c.historico));
    }
}

TEST_P(HostDatabaseTest, shiftRoutineShowsOrdersInsideTheirShifts)
{
    const QString check = "select visualizaopturno(101, 1, 'I')";
    // The order search further down turns this null into 1 with coalesce, so an order without
    // shifts passes the same filter as one inside its shift.
    EXPECT_TRUE(value(check).isNull()); // no shifts: always shown

    // Shifts around the clock may cross midnight; the routine wraps them.
    const QTime now = value("select sysdate()").toDateTime().time();
    // QTime::addSecs() wraps at midnight in both directions: at 23:30 one hour more gives "00:30",
    // so a shift built here may end at an earlier clock time than it starts.
    const auto hhmm = [&](int hours) { return now.addSecs(hours * 3600).toString("HH:mm"); };
    const QString shift
        = "insert into kavro_pcp.tabela_pcp_turno (id_tabela_pcp, id_linha_producao, hora_inicio, "
          "hora_fim) values (101, 1, :inicio, :fim)";
    // At 10:20 this shift runs from 11:20 to 12:20, so the order is outside it and the result is
    // 0, no longer null.
    db().execute(shift, params({ { "inicio", hhmm(1) }, { "fim", hhmm(2) } }));
    EXPECT_EQ(value(check).toDouble(), 0);
    // The second shift, 09:20 to 11:20 in that example, holds the current time. One matching shift
    // is enough, although the first one still doesn't match.
    db().execute(shift, params({ { "inicio", hhmm(-1) }, { "fim", hhmm(1) } }));
    EXPECT_EQ(value(check).toDouble(), 1);
}

TEST_P(HostDatabaseTest, dataRoutinesReadAndWriteTheirTables)
{
    EXPECT_DOUBLE_EQ(
        value("select peso_bruto_produto(:p, :n)", params({ { "p", "101" }, { "n", 4.0 } })).toDouble(), 0.2);
    EXPECT_EQ(value("select peso_bruto_produto('999', 4)").toDouble(), 0);

    // The error text is matched by a phrase it contains, since the constraint name after it
    // varies. A text that matches no entry comes back unchanged, so no message is lost.
    EXPECT_EQ(value("select mensagem_erro(:t)", params({ { "t", "ERROR: duplicate key value violates x" } }))
                  .toString(),
        "Registro já cadastrado.");
    EXPECT_EQ(value("select mensagem_erro('texto qualquer')").toString(), "texto qualquer");

    db().execute("insert into kavro_pcp.lote_separacao (id_lote_separacao, data_lote, sequencia_lote) "
                 "values (5, :d, 7)",
        params({ { "d", QDate(2026, 3, 4) } }));
    // The sequence number is padded to three digits, so 7 becomes 007, and the date is written day
    // first. A lot that doesn't exist gives null, not a label with empty parts.
    EXPECT_EQ(value("select etiqueta_lote(5)").toString(), "LOTE 007 - 04/03/2026");
    EXPECT_TRUE(value("select etiqueta_lote(6)").isNull());

    value(
        "select setar_porta_serial_balanca(:item, :porta)", params({ { "item", 1.0 }, { "porta", "COM5" } }));
    EXPECT_EQ(value("select porta from kavro_pcp.parametro_balanca_item where id_parametro_balanca_item = 1")
                  .toString(),
        "COM5");

    // Layout 2 is checked as well, to show that the update is limited to the given id.
    value("select setar_data_utilizacao(:id)", params({ { "id", 1.0 } }));
    EXPECT_FALSE(value("select data_utilizacao from kavro_ven.layout_exp where id_layout_exp = 1").isNull());
    EXPECT_TRUE(value("select data_utilizacao from kavro_ven.layout_exp where id_layout_exp = 2").isNull());

    // :id stands twice in the call and one bound value, 10, fills both places. The result is the
    // key of the new row, which the next query uses to read it back. The box number is bound as
    // text to keep its leading zeros.
    const double movimento = value(
        "select incluir_conta_corrente_lote(:id, null, null, null, null, null, 1, 1, :caixa, :data, 12.5, "
        ":id, 1, 'PRD', null, 'S', 0)",
        params({ { "id", 10.0 }, { "caixa", "00000001001" }, { "data", QDate::currentDate() } }))
                                 .toDouble();
    const auto row = db().execute("select id_lote_entrada, numero_caixa, peso, entrada, usuario_criacao "
                                  "from kavro_pcp.conta_corrente_lote where id_conta_corrente_lote = :m",
        params({ { "m", movimento } }));
    ASSERT_EQ(row.rows.size(), 1);
    EXPECT_EQ(row.rows[0][0].toDouble(), 10);
    EXPECT_EQ(row.rows[0][1].toString(), "00000001001");
    EXPECT_EQ(row.rows[0][2].toDouble(), 12.5);
    EXPECT_EQ(row.rows[0][3].toString(), "S");
    // No argument carries the user; the routine fills this column from the session itself.
    EXPECT_EQ(row.rows[0][4].toString(), value("select db_user()").toString());
}

// Text functions the shared SQL uses: native on PostgreSQL, registered on SQLite.
TEST_P(HostDatabaseTest, paddingAndDateFormattingAgreeOnBothBackends)
{
    // The edge cases are the ones where two implementations could differ: a text longer than the
    // width is cut from the right ('12345' to 3 gives '123'), the default filler is a blank, a
    // longer filler is repeated and cut ('xy' over three places gives 'xyx'), and accented letters
    // change case too.
    const struct {
        const char* sql;
        const char* expected;
    } cases[] = {
        { "select lpad('101', 9, '0')", "000000101" },
        { "select lpad('12345', 3, '0')", "123" },
        { "select lpad('7', 3)", "  7" },
        { "select rpad('AB', 5, 'xy')", "ABxyx" },
        { "select rpad('AB', 1)", "A" },
        { "select chr(65) || chr(66)", "AB" },
        { "select upper('açúcar em pó')", "AÇÚCAR EM PÓ" },
        { "select lower('PÃO DE LÓ')", "pão de ló" },
        { "select lpad(cast(id_pre_etiqueta as varchar(10)), 12, '0') from kavro_pcp.pre_etiqueta "
          "where id_alfa = '1000001'",
            "001000100001" },
        { "select to_char(data_lote, 'DD/MM/YYYY HH24:MI:SS') from kavro_pcp.lote_separacao",
            "04/03/2026 13:05:09" },
        { "select to_char(data_lote, 'yy-mm-dd hh12 mi') from kavro_pcp.lote_separacao", "26-03-04 01 05" },
    };
    // Must run before the loop, because the two to_char cases read this row without a condition.
    // The hour 13 tells the formats apart: HH24 gives 13 and hh12 gives 01.
    db().execute("insert into kavro_pcp.lote_separacao (id_lote_separacao, data_lote) values (1, :d)",
        { { "D", { platform::db::ParamType::DateTime, QDateTime(QDate(2026, 3, 4), QTime(13, 5, 9)) } } });
    for (const auto& c : cases)
        EXPECT_EQ(value(QString::fromUtf8(c.sql)).toString(), QString::fromUtf8(c.expected)) << c.sql;
    EXPECT_TRUE(value("select lpad(null, 3, '0')").isNull());
    EXPECT_TRUE(value("select upper(null)").isNull());
}

TEST_P(HostDatabaseTest, lotEntryDeletedWhileCancellingIsRecordedWithItsReason)
{
    db().execute("insert into kavro_pcp.lote_entrada (id_lote_entrada, numero_caixa) values (10, '0001'), "
                 "(11, '0002')");
    // The deletes below carry neither flag nor reason; both are session state that has to be set
    // beforehand. Entry 10 goes while the flag is on and is recorded with the reason, entry 11
    // goes after it is off and leaves no record.
    value("select set_cancelando_impressao(1)");
    value("select set_motivo_nao_impressao(:m)", params({ { "m", "04-Falha na impressão" } }));
    db().execute("delete from kavro_pcp.lote_entrada where id_lote_entrada = 10");
    value("select set_cancelando_impressao(0)");
    db().execute("delete from kavro_pcp.lote_entrada where id_lote_entrada = 11");

    const auto rows = db().execute(
        "select id_lote_entrada, numero_caixa, motivo from kavro_pcp.lote_entrada_nao_impresso");
    ASSERT_EQ(rows.rows.size(), 1);
    EXPECT_EQ(rows.rows[0][0].toDouble(), 10);
    EXPECT_EQ(rows.rows[0][2].toString(), "04-Falha na impressão");
    EXPECT_EQ(value("select get_cancelando_impressao()").toDouble(), 0);
}

namespace
{
// Items whose counters differ from what their lot entries of their own product with producao = 1
// count and weigh.
double itemsMiscounted(Connection& c)
{
    // Both subqueries share this text so that count and weight are taken over the same entries;
    // arg() puts it in each place marked %1.
    const QString own = QStringLiteral(
        "  from kavro_pcp.lote_entrada le where le.id_item_tabela_pcp = i.id_item_tabela_pcp\n"
        "   and le.producao = 1 and le.sequencial_produto = i.sequencial_produto");
    // A sum over no entries is null, so it is turned into 0 before the comparison. A counter that
    // is itself null compares as unknown, and its item is not counted as wrong.
    return scalar(c,
        QStringLiteral("select count(*) from kavro_pcp.item_tabela_pcp i\n"
                       " where i.qtd_caixas_produzidas <> (select count(*) %1)\n"
                       "    or i.peso_caixas_produzidas <> (select COALESCE(sum(le.peso), 0) %1)")
            .arg(own))
        .toDouble();
}
} // namespace

// Item 1001 is product 1 of order 100, item 1002 product 2 of it, item 1011 product 1 of order 101.
TEST_P(HostDatabaseTest, itemCountersFollowTheirLotEntries)
{
    // The steps change each column the counters depend on, from the side of the entry and of the
    // item. After the first, item 1001 has two boxes and 10.5: entry 2 has producao 0, entry 3 is
    // another product, entry 4 adds a box without weight and entry 5 has no item.
    const char* const passos[] = {
        "insert into kavro_pcp.lote_entrada (id_lote_entrada, id_item_tabela_pcp, sequencial_produto, "
        "producao, peso) values (1, 1001, 1, 1, 10.5), (2, 1001, 1, 0, 5), (3, 1001, 2, 1, 7), "
        "(4, 1001, 1, 1, null), (5, null, 1, 1, 3)",
        "update kavro_pcp.lote_entrada set peso = 12.25 where id_lote_entrada = 1",
        "update kavro_pcp.lote_entrada set producao = 1 where id_lote_entrada = 2",
        "update kavro_pcp.lote_entrada set producao = 0 where id_lote_entrada = 4",
        "update kavro_pcp.lote_entrada set id_item_tabela_pcp = 1011 where id_lote_entrada = 2",
        "update kavro_pcp.lote_entrada set sequencial_produto = 1 where id_lote_entrada = 3",
        "delete from kavro_pcp.lote_entrada where id_lote_entrada = 1",
        "update kavro_pcp.item_tabela_pcp set sequencial_produto = 2 where id_item_tabela_pcp = 1011",
        "insert into kavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, "
        "situacao) values (9001, 100, 1, 'A')",
        "update kavro_pcp.lote_entrada set id_item_tabela_pcp = 9001",
    };
    // Checking after each step names the first one that lets the counters drift; a single check at
    // the end could miss errors that cancel out.
    for (const char* passo : passos) {
        db().execute(QString::fromUtf8(passo));
        EXPECT_EQ(itemsMiscounted(db()), 0) << passo;
    }
    // The last step moves the four remaining entries to item 9001. Entry 4 has producao 0, so
    // three boxes count, weighing 5 + 7 + 3 = 15. The fixed figures guard against the counters and
    // the comparison query going wrong together.
    EXPECT_EQ(value("select qtd_caixas_produzidas from kavro_pcp.item_tabela_pcp where id_item_tabela_pcp = 9001")
                  .toDouble(),
        3);
    EXPECT_EQ(value("select peso_caixas_produzidas from kavro_pcp.item_tabela_pcp where id_item_tabela_pcp = 9001")
                  .toDouble(),
        15);
}

// A database made before the items kept their counters and the box numbers had a plain index gets
// them, counted from the lot entries it holds, from the next session that opens it.
TEST_P(TwoSessionsTest, olderDatabaseIsBroughtUpToDateWhenOpened)
{
    // Written while the counters still exist, so the upgrade finds entries to count: 10.5 + 4 =
    // 14.5 for item 1001.
    db().execute("insert into kavro_pcp.lote_entrada (id_lote_entrada, id_item_tabela_pcp, sequencial_produto, "
                 "producao, peso) values (1, 1001, 1, 1, 10.5), (2, 1001, 1, 1, 4), (3, 1011, 1, 1, 2)");
    // The triggers go first: PostgreSQL won't drop a function that a trigger still uses, and
    // SQLite won't drop a column that a trigger still names.
    db().executeScript(isPostgres()
            ? QStringLiteral("drop trigger tr_lote_entrada_item_produzido on kavro_pcp.lote_entrada;\n"
                             "drop trigger tr_item_produzido_recontado on kavro_pcp.item_tabela_pcp;\n"
                             "alter table kavro_pcp.item_tabela_pcp drop column qtd_caixas_produzidas,\n"
                             "  drop column peso_caixas_produzidas;\n"
                             "drop function kavro_pcp.tr_lote_entrada_item_produzido();\n"
                             "drop function kavro_pcp.tr_item_produzido_recontado();")
            : QStringLiteral("drop trigger kavro_pcp.tr_lote_entrada_item_incluido;\n"
                             "drop trigger kavro_pcp.tr_lote_entrada_item_excluido;\n"
                             "drop trigger kavro_pcp.tr_lote_entrada_item_alterado;\n"
                             "drop trigger kavro_pcp.tr_item_produzido_recontado;\n"
                             "drop trigger kavro_pcp.tr_item_produzido_incluido;\n"
                             "alter table kavro_pcp.item_tabela_pcp drop column qtd_caixas_produzidas;\n"
                             "alter table kavro_pcp.item_tabela_pcp drop column peso_caixas_produzidas;"));

    const QStringList indexes { "ix_lote_entrada_numero_caixa", "ix_tabela_pcp_linha_dia",
        "ix_lote_separacao_dia_produto_seq" };
    for (const QString& index : indexes)
        db().execute("drop index kavro_pcp." + index);

    // Opening this session is what brings the database up to date; no upgrade is called
    // explicitly, and the first session stays open meanwhile.
    auto other = testsupport::openSecondConnection(db());
    EXPECT_EQ(itemsMiscounted(*other), 0);
    for (const QString& index : indexes) {
        // In SQLite the host schemas are attached databases, each with its own sqlite_master, so
        // the query has to name kavro_pcp to find the index.
        const QString count = isPostgres() ? "select count(*) from pg_indexes where indexname = '%1'"
                                           : "select count(*) from kavro_pcp.sqlite_master where name = '%1'";
        EXPECT_EQ(scalar(*other, count.arg(index)).toDouble(), 1) << qPrintable(index);
    }
    EXPECT_EQ(scalar(*other, "select peso_caixas_produzidas from kavro_pcp.item_tabela_pcp "
                             "where id_item_tabela_pcp = 1001")
                  .toDouble(),
        14.5);
    // Right totals alone would only prove the recount. This delete shows that the triggers are
    // back as well, since the counters have to follow it.
    other->execute("delete from kavro_pcp.lote_entrada where id_lote_entrada = 1");
    EXPECT_EQ(itemsMiscounted(*other), 0);
    testsupport::openSecondConnection(db()); // nothing to add any more
}

TEST_P(HostDatabaseTest, inconsistenciesArePublishedThenCleared)
{
    // The second row belongs to another user and must survive both calls: after them one row is
    // published, from this user, and one is still pending, from OUTRO.
    db().execute(
        "insert into kavro_fis.inconsistencia_pendente (usuario, codigo_empresa, especie, descricao_erro) "
        "values (db_user(), 1, 'NF', 'conta sem contrapartida'), ('OUTRO', 1, 'NF', 'de outro usuario')");
    // A procedure of the host: what it returns is no count (SQLite counts no rows its view's
    // trigger writes); the rows published are counted below.
    value("select grava_inconsistencia()");
    EXPECT_EQ(value("select zera_inconsistencia()").toDouble(), 1);
    EXPECT_EQ(value("select count(*) from kavro_fis.inconsistencia_contabilizacao").toInt(), 1);
    EXPECT_EQ(value("select count(*) from kavro_fis.inconsistencia_pendente").toInt(), 1);
}

// The demo plant answers the station's own queries: the line list with its pseudo-line, the
// order search for a programmed and a default order, the pre-label check and the scale loader.
TEST_P(HostDatabaseTest, demoPlantAnswersTheStationQueries)
{
    const auto lines = db().execute(
        "select 0 id_linha_producao, 1 codigo_empresa, 'TODAS' descricao, null fornecedor_esteira_automat, "
        "       7000 timeout_pesagem "
        "union all "
        "select l.id_linha_producao, l.codigo_empresa, l.descricao, l.fornecedor_esteira_automat, "
        "l.timeout_pesagem "
        "  from kavro_pcp.linha_producao l "
        "  join kavro_fis.empresa e on e.codigo_empresa = l.codigo_empresa "
        " where l.ativa = 1 and l.utiliza_esteira_automatizada = 1 "
        "   and l.codigo_empresa in (select codigo_empresa from kavro.empresas_permitidas) "
        "   and l.id_linha_producao in (select u.id_linha_producao from kavro_pcp.usuario_linha_producao u "
        "                                where u.usuario = trim(db_user())) "
        " order by descricao");
    ASSERT_EQ(lines.rows.size(), 5);
    QStringList suppliers;
    for (const auto& row : lines.rows)
        suppliers << row[3].toString();
    // The list also fixes the order by descricao. A null supplier reads as an empty string, which
    // is what the last entry, the added line "TODAS", shows.
    EXPECT_EQ(suppliers, (QStringList { "", "Aplipack", "Torfresma", "Asuan", "" }));
    EXPECT_EQ(lines.rows.last()[2].toString(), "TODAS");
    EXPECT_LE(lines.rows[1][4].toDouble(), 300);

    // The day is a half-open range, from :data up to but not including :dia_seguinte, so an order
    // programmed at any time of the day is found. The order named in parametros passes whatever
    // its date.
    const QString orders
        = "select t.id_tabela_pcp, i.id_item_tabela_pcp "
          "  from kavro_pcp.tabela_pcp t "
          "  join kavro_pcp.item_tabela_pcp i on i.id_tabela_pcp = t.id_tabela_pcp "
          "  join kavro_ven.produto p on p.sequencial_produto = i.sequencial_produto "
          " where t.situacao = 'A' and i.situacao = 'A' and p.codigo_produto = :codigo_produto "
          "   and t.id_linha_producao = :id_linha_producao "
          "   and (t.data_programacao >= :data and t.data_programacao < :dia_seguinte "
          "        or t.id_tabela_pcp = (select id_tabela_pcp from kavro_pcp.parametros where codigo_empresa "
          "= 1)) "
          "   and coalesce(visualizaopturno(t.id_tabela_pcp, t.id_linha_producao, 'I'), 1) = 1 "
          " order by t.prioridade, i.prioridade_producao";
    // Taken from the database, so that the dates compared come from the same clock that the shift
    // routine is tested against.
    const QDate today = value("select sysdate()").toDateTime().date();
    const auto programmed = db().execute(orders,
        params({ { "codigo_produto", "102" }, { "id_linha_producao", 3.0 }, { "data", today },
            { "dia_seguinte", today.addDays(1) } }));
    ASSERT_EQ(programmed.rows.size(), 1);
    EXPECT_EQ(programmed.rows[0][0].toDouble(), 103);
    EXPECT_EQ(programmed.rows[0][1].toDouble(), 1032);
    const auto withDefault = db().execute(orders,
        params({ { "codigo_produto", "101" }, { "id_linha_producao", 1.0 }, { "data", today },
            { "dia_seguinte", today.addDays(1) } }));
    ASSERT_EQ(withDefault.rows.size(), 2);
    EXPECT_EQ(withDefault.rows[0][0].toDouble(), 100);

    const auto preLabel
        = db().execute("select pe.id_pre_etiqueta, pe.id_linha_producao, pe.amostra, l.codigo_empresa "
                       "  from kavro_pcp.pre_etiqueta pe join kavro_pcp.linha_producao l on "
                       "l.id_linha_producao = pe.id_linha_producao "
                       " where pe.id_alfa = :alfa",
            params({ { "alfa", "2000005" } }));
    ASSERT_EQ(preLabel.rows.size(), 1);
    EXPECT_EQ(preLabel.rows[0][0].toDouble(), 1000200005.0);
    EXPECT_EQ(preLabel.rows[0][2].toString(), "N");

    // The left joins keep the station's row even when it has no scale item or no scale. The
    // coalesce calls then fall back to the station's own port, to routine 'G' and to treating a
    // missing item as the default one.
    const auto scale = db().execute(
        "select coalesce(pbi.porta, p.porta) porta, p.porta_leitor, coalesce(b.rotina, 'G') rotina, "
        "       pbi.id_parametro_balanca_item, p.string_inicio_leitor, p.string_fim_leitor "
        "  from kavro_pcp.parametro_balanca p "
        "  left join kavro_pcp.parametro_balanca_item pbi on pbi.id_parametro_balanca = "
        "p.id_parametro_balanca "
        "  left join kavro_pcp.balanca b on b.id_balanca = pbi.id_balanca "
        " where p.estacao = :nome_estacao and p.codigo_empresa = :codigo_empresa and coalesce(pbi.padrao, 1) "
        "= 1",
        params({ { "nome_estacao", "ESTACAODEMO" }, { "codigo_empresa", 1.0 } }));
    ASSERT_EQ(scale.rows.size(), 1);
    EXPECT_EQ(scale.rows[0][0].toString(), "COM3");
    EXPECT_EQ(scale.rows[0][1].toString(), "COM2");
    EXPECT_EQ(scale.rows[0][2].toString(), "G");
    // The start and end marks are single control characters that don't show in printed output, so
    // they are compared by code.
    EXPECT_EQ(scale.rows[0][4].toString(), QString(QChar(2)));
    EXPECT_EQ(scale.rows[0][5].toString(), QString(QChar(3)));
}

// A station's own login works through the role kavro_user: reads, writes, sequences, routines and
// its private key lists.
TEST(HostDatabaseRole, stationUserWorksThroughTheRole)
{
    // Not parameterised, because roles exist only on PostgreSQL. The role is switched after the
    // schema is in place, and from then on each statement of this session runs with the rights of
    // kavro_user.
    auto db = testsupport::openHostDatabase(Backend::Postgres);
    db->execute("set role kavro_user");
    EXPECT_EQ(scalar(*db, "select current_user").toString(), "kavro_user");
    EXPECT_EQ(scalar(*db, "select count(*) from kavro_pcp.linha_producao").toInt(), 4);
    EXPECT_EQ(scalar(*db, "select nextval('kavro_pcp.sq_producao_automatica')").toDouble(), 1);
    db->execute("insert into kavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
                "data_criacao, usuario_criacao) values (1, 0, sysdate(), db_user())");
    db->execute("insert into kavro.clausula_in (chave, numero) values (9, 100)");
    EXPECT_EQ(scalar(*db, "select numero from kavro.clausula_in where chave = 9").toDouble(), 100);
    EXPECT_EQ(scalar(*db, "select situacao_tabela_pcp(100)").toString(), "Não Iniciada");
    // Dropping a table takes ownership, which the role must not have, however widely it may read
    // and write.
    EXPECT_THROW(db->execute("drop table kavro_pcp.pre_etiqueta"), DbError);
}

// A TEST_P runs only once its own fixture is instantiated. TwoSessionsTest needs its line although
// it derives from HostDatabaseTest; without it, its tests would not run.
INSTANTIATE_BACKENDS(HostDatabaseTest);
INSTANTIATE_BACKENDS(TwoSessionsTest);

class SchemaToolTest : public ::testing::Test
{
protected:
    // Runs the kavro_schema program that lies next to the test executable, so both have to be
    // built into the same folder. The caller gets the exit code and, if it asks, the error text.
    int run(const QStringList& arguments, QString* errors = nullptr)
    {
        QProcess tool;
        tool.start(QCoreApplication::applicationDirPath() + "/kavro_schema", arguments);
        // Also false when the program could not be started. The -1 differs from the codes 0, 1 and
        // 2 that the tests expect, so a missing or hanging tool fails the test.
        if (!tool.waitForFinished(120000))
            return -1;
        if (errors)
            *errors = QString::fromUtf8(tool.readAllStandardError());
        return tool.exitCode();
    }
};

TEST_F(SchemaToolTest, createsDemoFolderForTheGivenUserAndRefusesToOverwriteIt)
{
    const QString folder = testsupport::createDataFolder() + "/demo";
    ASSERT_EQ(run({ "--create", folder, "--demo", "--user", "operador" }), 0);

    {
        // The inner block closes the connection before the tool runs on the folder again. The user
        // given as "operador" comes back in upper case, and the four demo lines must be assigned
        // to that spelling.
        auto db = Connection::open(folder);
        EXPECT_EQ(scalar(*db, "select db_user()").toString(), "OPERADOR");
        EXPECT_EQ(
            scalar(*db, "select count(*) from kavro_pcp.usuario_linha_producao where usuario = 'OPERADOR'")
                .toInt(),
            4);
    }

    QString errors;
    // The exit codes tell the cases apart: 1 for a folder that already holds a database, with the
    // reason on the error output, and 2 for a call without arguments.
    EXPECT_EQ(run({ "--create", folder }, &errors), 1);
    EXPECT_TRUE(errors.contains("already holds")) << qPrintable(errors);
    EXPECT_EQ(run({}), 2);
}

// Scripts and tools open a folder's files one by one (scripts/run: sqlite3 on kavro_pcp.db): each must
// read without the others.
// A folder of an earlier version is brought up to date by the tool, as scripts/run does.
TEST_F(SchemaToolTest, eachFileOfAFolderReadsAloneAndAnOlderFolderIsUpgraded)
{
    const QString folder = testsupport::createDataFolder() + "/demo";
    ASSERT_EQ(run({ "--create", folder, "--demo" }), 0);
    for (const QString& file : QDir(folder).entryList({ "*.db" })) {
        QProcess cli;
        // Needs the sqlite3 program on the search path. Counting sqlite_master makes it read the
        // file's schema, and read-only mode keeps the check from changing the folder.
        cli.start("sqlite3", { "-readonly", folder + '/' + file, "select count(*) from sqlite_master" });
        ASSERT_TRUE(cli.waitForFinished(30000));
        EXPECT_EQ(cli.exitCode(), 0) << qPrintable(file) << cli.readAllStandardError().constData();
    }
    // Takes the folder back to an earlier state. The connection is a temporary that ends with the
    // statement, so it is closed before the tool opens the same files.
    testsupport::removeProductionSummary(*Connection::open(folder));
    // Opened read-only so that asking can't itself change the folder; the change from false to
    // true must come from the --upgrade run in between.
    EXPECT_FALSE(schema::upToDate(*Connection::open(folder, Connection::Access::ReadOnly)));
    EXPECT_EQ(run({ "--upgrade", folder }), 0);
    EXPECT_TRUE(schema::upToDate(*Connection::open(folder, Connection::Access::ReadOnly)));
}

} // namespace
