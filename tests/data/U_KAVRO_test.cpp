/*
 * Runs the library's routines against the installed schema on each backend, and its pure text
 * functions without a database. Database tests prepare rows with exec and call a routine, or call
 * the routine and read the tables back through scalar. PostgreSQL gets its schema once per
 * process, so tests delete their own keys before inserting them. Some tests change process-wide
 * state, such as the decimal separator or an environment variable, and put it back at their end.
 */
#include "data/U_KAVRO.h"
#include "platform/Format.h"
#include "platform/db/Query.h"
#include "schema/SchemaInstaller.h"
#include "tests/support/TestDatabase.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QProcess>
#include <gmock/gmock.h>

using testing::HasSubstr;

namespace
{

// The routines against the host schema (and its demo data), on each backend.
class KavroRoutines : public testsupport::BackendTest
{
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // Static, because the fixture object is new for each test. It is set only after install
        // returns, so a failed installation is tried again by the next PostgreSQL test. The other
        // backend installs for each test.
        static bool pgInstalled = false;
        if (!isPostgres() || !pgInstalled) {
            schema::install(conn(), schema::Options { .demo = true, .user = {} });
            pgInstalled = pgInstalled || isPostgres();
        }
        // Rows left by an earlier test would spoil the counts taken over the whole table.
        exec(QStringLiteral("delete from kavro.clausula_in"));
    }

    // A missing row and a null column both read as null here, so a check for "not null" proves
    // that the row exists and the column is filled.
    QVariant scalar(const QString& sql)
    {
        const platform::db::ResultSet r = conn().execute(sql);
        return r.rows.isEmpty() ? QVariant() : r.rows.first().value(0);
    }

    // Turns the outcome into text, so one comparison covers both a wrong message and a call that
    // did not throw. Exceptions not derived from std::exception pass through.
    static std::string errorOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no error)";
    }
};

TEST_P(KavroRoutines, NomeEmpresaAllMissingAndExisting)
{
    EXPECT_EQ(NomeEmpresa(0), "<Todas>");
    EXPECT_EQ(NomeEmpresa(-3), "<Todas>");
    EXPECT_EQ(NomeEmpresa(987654), "");
    exec(QStringLiteral("delete from kavro_fis.empresa where codigo_empresa = 987655"));
    exec(QStringLiteral(
        "insert into kavro_fis.empresa (codigo_empresa, razao_social) values (987655, 'Frigorífico Teste')"));
    // The name comes back in upper case, accented letters included: í becomes Í.
    EXPECT_EQ(NomeEmpresa(987655), "FRIGORÍFICO TESTE");
}

// Without the test server (a test program run by hand), a fixture whose set-up needs it stops with
// the reason instead of going on with no connection and crashing.
TEST(TestSetUp, NoServerFailsTheTestWithItsMessage)
{
    // Starts this same program as a child without the variable, limited to the PostgreSQL cases,
    // since the missing server can't be imitated inside the running process. Both output channels
    // are merged so the message is found whichever one carries it.
    QProcess again;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("KAVRO_TEST_PG");
    again.setProcessEnvironment(env);
    again.setProcessChannelMode(QProcess::MergedChannels);
    again.start(
        QCoreApplication::applicationFilePath(), { "--gtest_filter=Backends/KavroRoutines.*/postgres" });
    ASSERT_TRUE(again.waitForFinished(60000));
    const QString output = QString::fromUtf8(again.readAll());
    // A crash would not be a normal exit; code 1 is what GoogleTest returns when tests failed.
    EXPECT_EQ(again.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(again.exitCode(), 1) << output.toStdString();
    EXPECT_THAT(output.toStdString(), HasSubstr("KAVRO_TEST_PG is not set"));
    EXPECT_THAT(output.toStdString(), testing::Not(HasSubstr("[       OK ]")));
}

TEST(NomeEmpresaWithoutDatabase, AllCompaniesRunsNoQuery)
{
    // No alias is registered here: any query would fail.
    EXPECT_EQ(NomeEmpresa(0), "<Todas>");
    EXPECT_THROW(NomeEmpresa(1), std::exception);
}

TEST(BuscaCampoSql, LineShapes)
{
    // The key's value stays a placeholder, while the extra condition is put into the text as
    // given, on a second line that is left out when the condition is empty.
    EXPECT_EQ(BuscaCampoSql("T", "C", "K", ""), QStringList { "SELECT C FROM T WHERE K = :1" });
    EXPECT_EQ(BuscaCampoSql("T", "C", "K", "X = 1 OR Y = 2"),
        (QStringList { "SELECT C FROM T WHERE K = :1", "AND (X = 1 OR Y = 2)" }));
}

TEST_P(KavroRoutines, BuscaCampoFindsKeepsConditionTogetherAndGivesNullWithoutRow)
{
    exec(QStringLiteral("delete from kavro_fis.empresa where codigo_empresa in (987660, 987661)"));
    exec(QStringLiteral(
        "insert into kavro_fis.empresa (codigo_empresa, razao_social, sif) values (987660, 'A', 10)"));
    exec(QStringLiteral(
        "insert into kavro_fis.empresa (codigo_empresa, razao_social, sif) values (987661, 'B', 20)"));
    EXPECT_EQ(
        BuscaCampo("KAVRO_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", "", 987660.0).toString(), "A");
    // The key may also be given as text for a numeric column.
    EXPECT_EQ(
        BuscaCampo("KAVRO_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", "", QString("987661")).toString(),
        "B");
    // Without the parentheses the OR would find the other company's row.
    EXPECT_TRUE(
        BuscaCampo("KAVRO_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", "sif = 99 OR sif = 20", 987660.0)
            .isNull());
    EXPECT_TRUE(BuscaCampo("KAVRO_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", "", 987662.0).isNull());
}

TEST_P(KavroRoutines, InsereClausulaInChoosesColumnByType)
{
    // With a comma set, a conversion that followed the local format would send "2,5". The
    // formatter is shared by the process, so the point is restored before the checks.
    platform::Format::instance().setDecimalSeparator(u',');
    LimpaClausulaIn(7);
    InsereClausulaIn(7, 42);
    InsereClausulaIn(7, 2.5); // bound as text the server reads, whatever the decimal separator
    InsereClausulaIn(7, QString("abc"));
    InsereClausulaIn(7, QDate(2026, 3, 4));
    InsereClausulaIn(8, 1);
    platform::Format::instance().setDecimalSeparator(u'.');

    // 42 + 2.5 = 44.5: the sum skips the text and date rows, whose numero is null, and the 1
    // stored under key 8.
    EXPECT_EQ(scalar("select sum(numero) from kavro.clausula_in where chave = 7").toDouble(), 44.5);
    EXPECT_EQ(
        scalar("select caracter from kavro.clausula_in where chave = 7 and caracter is not null").toString(),
        "abc");
    EXPECT_EQ(
        scalar("select data from kavro.clausula_in where chave = 7 and data is not null").toDateTime().date(),
        QDate(2026, 3, 4));
    LimpaClausulaIn(7);
    EXPECT_EQ(scalar("select count(*) from kavro.clausula_in where chave = 7").toInt(), 0);
    EXPECT_EQ(scalar("select count(*) from kavro.clausula_in where chave = 8").toInt(), 1);
}

TEST_P(KavroRoutines, InsereClausulaInRefusesOtherTypesAndInsertsNothing)
{
    const QVariant invalid[] = { QVariant(true), QVariant(), QVariant::fromValue(nullptr),
        QVariant(QByteArray("x")), QVariant(QStringList { "a" }), QVariant(QChar(u'a')) };
    for (const QVariant& value : invalid)
        EXPECT_EQ(errorOf([&] { InsereClausulaIn(5, value); }), "Tipo de dado inválido!") << value.typeName();
    // SetUp emptied the table, so zero rows in total means that none of the refused values left a
    // partial row.
    EXPECT_EQ(scalar("select count(*) from kavro.clausula_in").toInt(), 0);
}

TEST_P(KavroRoutines, ProximoSequencialTrimsTheNameAndNamesItInTheError)
{
    const double first = ProximoSequencial(" \tkavro_pcp.sq_lote_entrada  ");
    // Exactly one more than before, so both spellings reach the same sequence: blanks, the tab and
    // letter case make no difference.
    EXPECT_EQ(ProximoSequencial("KAVRO_PCP.SQ_LOTE_ENTRADA"), first + 1);
    EXPECT_EQ(errorOf([] { ProximoSequencial("  kavro_pcp.nao_existe \r\n"); }),
        "Sequence kavro_pcp.nao_existe não existe!");
    // A name of blanks only is trimmed to nothing, which leaves two spaces in the message.
    EXPECT_EQ(errorOf([] { ProximoSequencial("  "); }), "Sequence  não existe!");
}

TEST_P(KavroRoutines, SessionCompanyUserAndServerClock)
{
    exec(QStringLiteral("select set_empresa(3)"));
    EXPECT_EQ(EmpresaAtual(), QVariant(3));
    EXPECT_FALSE(UsuarioBanco().isEmpty());
    EXPECT_EQ(UsuarioBanco(), UsuarioBanco().toUpper());
    EXPECT_LE(qAbs(DataHoraServidor().secsTo(QDateTime::currentDateTime())), 5);
}

TEST_P(KavroRoutines, ValorConfiguracaoNullWithoutRowAndErrorForUnknownColumn)
{
    exec(QStringLiteral("delete from kavro.config_kavro"));
    EXPECT_TRUE(ValorConfiguracao("utiliza_rendimento").isNull());
    exec(QStringLiteral("insert into kavro.config_kavro (utiliza_rendimento) values (1)"));
    EXPECT_EQ(ValorConfiguracao("UTILIZA_RENDIMENTO").toDouble(), 1);
    // The row exists by now, so the error comes from the column name; a misspelt setting is not
    // passed off as an unset one.
    EXPECT_THROW(ValorConfiguracao("nao_existe"), std::exception);
}

// Goes through the cases in order: no company row, a null logo, a valid 4 by 3 image, and bytes
// that are no image. The failures give a null image and do not throw.
TEST_P(KavroRoutines, LogotipoEmpresaNoneOnAnyFailureImageOtherwise)
{
    exec(QStringLiteral("select set_empresa(987670)"));
    EXPECT_TRUE(LogotipoEmpresa().isNull()); // no such company

    QImage logo(4, 3, QImage::Format_RGB32);
    logo.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    logo.save(&buffer, "PNG");
    exec(QStringLiteral("delete from kavro_fis.empresa where codigo_empresa = 987670"));
    exec(QStringLiteral("insert into kavro_fis.empresa (codigo_empresa, razao_social) values (987670, 'L')"));
    EXPECT_TRUE(LogotipoEmpresa().isNull()); // null column
    platform::db::ParamValues p;
    p.insert("LOGO", { platform::db::ParamType::Blob, png });
    exec(QStringLiteral("update kavro_fis.empresa set logotipo = :logo where codigo_empresa = 987670"), p);
    EXPECT_EQ(LogotipoEmpresa().size(), QSize(4, 3));
    p["LOGO"].value = QByteArray("not an image");
    exec(QStringLiteral("update kavro_fis.empresa set logotipo = :logo where codigo_empresa = 987670"), p);
    EXPECT_TRUE(LogotipoEmpresa().isNull());
}

TEST_P(KavroRoutines, RegistraUsoLayoutStampsOnTheNamedAlias)
{
    exec(QStringLiteral("delete from kavro_ven.layout_exp where id_layout_exp = 987680"));
    exec(QStringLiteral("insert into kavro_ven.layout_exp (id_layout_exp, descricao) values (987680, 'x')"));
    // The alias is matched in any letter case; an unknown one throws instead of falling back to
    // another database.
    RegistraUsoLayout("data_base", 987680);
    EXPECT_FALSE(
        scalar("select data_utilizacao from kavro_ven.layout_exp where id_layout_exp = 987680").isNull());
    EXPECT_THROW(RegistraUsoLayout("Outro_Alias", 987680), std::exception);
}

INSTANTIATE_BACKENDS(KavroRoutines);

TEST(NomeEstacao, ClientNameRules)
{
    struct Case {
        QString clientName;
        QString expected;
    } cases[] = {
        { "", "PC01" },
        { "abc", "PC01" }, // fewer than 4 characters
        { " abc ", "PC01" }, // the length test uses the trimmed value
        { "abcd", "ABCD" },
        { "  abcd\t", "  ABCD\t" }, // blanks kept in the result
        { "Console", "PC01" },
        { "console", "CONSOLE" }, // the comparison is exact
        { " MS Sans Serif ", "PC01" },
        { "ab?cdef", "PC01" },
        { "cliente\u00ff", "PC01" },
        { "TERMINAL-07", "TERMINAL-07" },
    };
    // The computer name is passed in lower case, so PC01 in the table shows that the fallback is
    // converted to upper case too.
    for (const Case& c : cases)
        EXPECT_EQ(EscolheNomeEstacao(c.clientName, "pc01"), c.expected) << c.clientName.toStdString();
}

TEST(NomeEstacao, ComputerNameIsShortHostNameOfAtMost15Characters)
{
    EXPECT_EQ(NomeComputadorDe("linha3.frigorifico.local"), "linha3");
    // The name is cut at the first dot, then to 15 characters: the 21 of "estacao-de-pesagem-01"
    // end after "pesa". Letter case is kept here; NomeEstacao does the upper-casing.
    EXPECT_EQ(NomeComputadorDe("estacao-de-pesagem-01"), "estacao-de-pesa");
    EXPECT_EQ(NomeComputadorDe("estacao-de-pesagem-01.local"), "estacao-de-pesa");
    EXPECT_EQ(NomeComputadorDe(""), "");
}

TEST(NomeEstacao, ReadsTheEnvironment)
{
    // A null array means the variable was not set, which differs from set but empty; only a
    // variable that existed is put back at the end.
    const QByteArray saved = qgetenv("ClientName");
    qputenv("ClientName", "term01");
    EXPECT_EQ(NomeEstacao(), "TERM01");
    qputenv("ClientName", "cli\xff"); // a stray 8-bit byte reads as U+00FF
    EXPECT_EQ(NomeEstacao(), NomeComputador().toUpper());
    qunsetenv("ClientName");
    EXPECT_EQ(NomeEstacao(), NomeComputador().toUpper());
    if (!saved.isNull())
        qputenv("ClientName", saved);
}

TEST(HexParaTexto, PairsToUtf16LittleEndian)
{
    // Each character takes two bytes, low byte first: 41 00 is U+0041, "A", and 42 00 is "B".
    EXPECT_EQ(HexParaTexto("41004200"), "AB");
    EXPECT_EQ(HexParaTexto("e700e300"), "çã");
    EXPECT_EQ(HexParaTexto("4100420"), "A"); // odd digit and odd byte dropped
    // The bytes before "zz" are 41 00 42; the lone 42 has no second byte and is dropped, and the
    // 43 00 after the stop is not read.
    EXPECT_EQ(HexParaTexto("410042zz4300"), "A"); // stops at the first pair that is not hexadecimal
    EXPECT_EQ(HexParaTexto(""), "");
}

} // namespace
