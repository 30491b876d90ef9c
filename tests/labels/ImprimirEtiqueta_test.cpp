/*
 * Prints template labels through TParametrosEtiquetaList::ImprimirEtiqueta and compares the jobs
 * that reach a raw listener. The call takes a printer address, a statement, a resolution code and
 * a layout id. An empty statement means the layout's own SQL, and an empty resolution means the
 * one configured for the station. Named parameters from the list are bound to the statement, then
 * each row fills the template's placeholders and leaves as one job. Problems with the layout, its
 * parameters or its data come back as ErroEtiqueta before anything is sent. The last test
 * exercises the parameter list alone, without a database.
 */
#include "data/U_KAVRO.h"
#include "labels/ErroEtiqueta.h"
#include "labels/TParametrosEtiquetaList.h"
#include "tests/labels/BancoEtiqueta.h"
#include "tests/support/RawPrinterListener.h"

#include <QFile>
#include <QTemporaryDir>

namespace db = platform::db;

namespace
{

// Each test starts with layout 15, one parameter in the list and a listener in the printer's
// place. Layout 15 has templates for 203 and 300 dpi but none for 600, which the error cases rely
// on.
class ImprimirEtiquetaTest : public BancoEtiquetaTest
{
protected:
    void SetUp() override
    {
        BancoEtiquetaTest::SetUp();
        // Three rows from the statement, numbered by N; templates name their resolution.
        layout(15,
            QStringLiteral(
                "SELECT n AS N, CAST(:CAIXA AS varchar(30)) AS CAIXA FROM (SELECT 1 AS n UNION ALL "
                "SELECT 2 UNION ALL SELECT 3) t ORDER BY n"),
            QStringLiteral("^XA203 <<N>> <<CAIXA>>^XZ"), QStringLiteral("^XA300 <<N>>^XZ"), QString());
        // The name is added in lower case while the statement asks for :CAIXA, so every print with
        // the layout's own SQL depends on a lookup that ignores case.
        parametros.Add(QStringLiteral("caixa"), QStringLiteral("000123"), ftString);
    }
    // Adds an active template layout. A null or blank text for a resolution stands for a template
    // that was not filled in.
    void layout(double id, const QString& sql, const QString& t203, const QString& t300, const QString& t600)
    {
        // The values are bound rather than pasted into the statement, so SQL texts and templates
        // may contain quotes and line breaks as they are.
        exec(QStringLiteral(
                 "INSERT INTO kavro_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout, "
                 "layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi) "
                 "VALUES (:id, 'ZPL', :sql, 1, 1, :t203, :t300, :t600)"),
            { { "ID", { db::ParamType::Float, id } }, { "SQL", { db::ParamType::String, sql } },
                { "T203", { db::ParamType::String, t203 } }, { "T300", { db::ParamType::String, t300 } },
                { "T600", { db::ParamType::String, t600 } } });
    }
    // The row is stored under the current company and station name, the keys of the machine
    // running the test, so that the lookup for an empty resolution finds it.
    void resolucaoDaEstacao(const QString& codigo)
    {
        exec(QStringLiteral(
                 "INSERT INTO kavro_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, "
                 "resolucao_impressora_zebra) VALUES (1, :empresa, :estacao, :codigo)"),
            { { "EMPRESA", { db::ParamType::Float, EmpresaAtual() } },
                { "ESTACAO", { db::ParamType::String, NomeEstacao() } },
                { "CODIGO", { db::ParamType::String, codigo } } });
    }
    // Turns the exception into its message so that a table of cases can compare plain texts. If
    // the call returns normally the marker text comes back and the comparison fails; an exception
    // of another type is not caught here.
    QString mensagemDe(const QString& sqlFixo, const QString& resolucao, double id = 15)
    {
        try {
            parametros.ImprimirEtiqueta(QString::fromLatin1(impressora.address()), sqlFixo, resolucao, id);
        } catch (const ErroEtiqueta& e) {
            return e.mensagem();
        }
        return QStringLiteral("<sem erro>");
    }

    TParametrosEtiquetaList parametros;
    testsupport::RawPrinterListener impressora;
};

} // namespace

TEST_P(ImprimirEtiquetaTest, everyRowIsOneLabelAndStampsTheLayout)
{
    // No station row exists yet, and the empty resolution then falls to the 203 dpi template.
    ASSERT_TRUE(
        parametros.ImprimirEtiqueta(QString::fromLatin1(impressora.address()), QString(), QString(), 15));
    const auto labels = impressora.waitForJobs(3);
    // The statement gives N = 1, 2 and 3, so three separate jobs are expected, in row order, with
    // the box number repeated in each.
    EXPECT_EQ(labels,
        (QList<QByteArray> { "^XA203 1 000123^XZ\r\n", "^XA203 2 000123^XZ\r\n", "^XA203 3 000123^XZ\r\n" }));
    EXPECT_FALSE(
        valor(QStringLiteral("SELECT data_utilizacao FROM kavro_ven.layout_exp WHERE id_layout_exp = 15"))
            .isNull());
    // Usage is counted in labels, not in calls: one call with three rows adds 3.
    EXPECT_EQ(
        valor(QStringLiteral("SELECT qtde_utilizacao FROM kavro_ven.layout_exp WHERE id_layout_exp = 15"))
            .toDouble(),
        3);
}

TEST_P(ImprimirEtiquetaTest, stationResolutionChoosesTheTemplate)
{
    // Code 2 stands for 300 dpi here, which shows in the output because that template starts with
    // ^XA300.
    resolucaoDaEstacao(QStringLiteral("2"));
    // A statement passed in replaces the layout's, so one label with 7 comes out instead of three.
    // The caixa parameter is still in the list, and a parameter the statement does not use is no
    // error.
    ASSERT_TRUE(parametros.ImprimirEtiqueta(
        QString::fromLatin1(impressora.address()), QStringLiteral("SELECT 7 AS N"), QString(), 15));
    EXPECT_EQ(impressora.waitForJobs(1).value(0), QByteArray("^XA300 7^XZ\r\n"));
}

TEST_P(ImprimirEtiquetaTest, noRowIsAnErrorAndSendsNothing)
{
    QTemporaryDir dir;
    // A file path serves as the printer here: if it does not exist afterwards, the port was never
    // opened, and no waiting is needed to know it.
    const QString porta = dir.filePath(QStringLiteral("LPT1"));
    try {
        parametros.ImprimirEtiqueta(
            porta, QStringLiteral("SELECT 1 AS N FROM kavro_ven.layout_exp WHERE 1 = 0"), QString(), 15);
        // Reaching this point means the call returned without an exception. The failure is
        // recorded and the checks below still run.
        ADD_FAILURE() << "a label without data counted as printed";
    } catch (const ErroEtiqueta& e) {
        EXPECT_EQ(e.mensagem(),
            QStringLiteral("O Comando SQL do Layout Etiqueta (15) não retornou dados. Por favor verifique."));
    }
    EXPECT_FALSE(QFile::exists(porta));
    // The usage stamp belongs to a finished print, so a run that found no data leaves it null.
    EXPECT_TRUE(
        valor(QStringLiteral("SELECT data_utilizacao FROM kavro_ven.layout_exp WHERE id_layout_exp = 15"))
            .isNull());
}

TEST_P(ImprimirEtiquetaTest, layoutAndParameterProblemsAreReportedBeforePrinting)
{
    // Layout 16 has blanks for its statement and layout 17 has a blank and a line break for its
    // template. Both must count as empty, not as text to be used.
    layout(16, QStringLiteral("   "), QStringLiteral("x"), QString(), QString());
    layout(17, QStringLiteral("SELECT 1 AS N"), QStringLiteral(" \r\n"), QString(), QString());
    // Each case breaks one thing: an unknown layout, a blank statement, a blank template, a
    // resolution without a template (3 is 600 dpi), a resolution code that does not exist (4), and
    // a statement parameter that is not in the list.
    const struct {
        const char* sqlFixo;
        const char* resolucao;
        double id;
        QString esperado;
    } casos[] = {
        { "", "1", 99, QStringLiteral("Layout Etiqueta (99) não localizado. Por favor verifique.") },
        { "", "1", 16,
            QStringLiteral("O campo Comando SQL do Layout Etiqueta (16) está vazio. Por favor verifique.") },
        { "", "1", 17,
            QStringLiteral(
                "O campo Código ZPL 203 dpi do Layout Etiqueta (17) está vazio. Por favor verifique.") },
        { "", "3", 15,
            QStringLiteral(
                "O campo Código ZPL 600 dpi do Layout Etiqueta (15) está vazio. Por favor verifique.") },
        { "", "4", 15,
            QStringLiteral("Resolução da impressora (4) não prevista para o Layout Etiqueta (15). Por favor "
                           "verifique.") },
        { "SELECT CAST(:LOTE AS varchar(10)) AS N", "1", 15,
            QStringLiteral(
                "Parâmetro (LOTE) informado no SQL do Layout de Etiqueta (15) não previsto na Rotina de "
                "Impressão") },
    };
    for (const auto& c : casos)
        EXPECT_EQ(mensagemDe(QLatin1String(c.sqlFixo), QLatin1String(c.resolucao), c.id), c.esperado) << c.id;

    // A station row without a resolution has no template to fill either.
    resolucaoDaEstacao(QString());
    // Compare the first test: no station row at all leads to the 203 dpi template, whereas a row
    // with an empty code is refused, and the message shows the empty code between the brackets.
    EXPECT_EQ(mensagemDe(QString(), QString()),
        QStringLiteral(
            "Resolução da impressora () não prevista para o Layout Etiqueta (15). Por favor verifique."));

    // The text cannot be read as a number although the parameter is declared ftFloat, which the
    // message gives as the number 6. The list accepts the pair; the problem appears when the
    // parameter is bound.
    parametros.Add(QStringLiteral("PESO"), QStringLiteral("doze"), ftFloat);
    EXPECT_EQ(mensagemDe(QStringLiteral("SELECT CAST(:PESO AS numeric) AS N"), QStringLiteral("1")),
        QStringLiteral("Atenção Problemas no parâmetro PESO com valor doze e tipo de dados 6"));
    // None of the calls above may have sent a job. Absence can only be seen by waiting, so the
    // wait is kept short.
    EXPECT_TRUE(impressora.waitForJobs(1, 200).isEmpty());
}

TEST_P(ImprimirEtiquetaTest, dateTimeAtMidnightPrintsWithoutTime)
{
    exec(QStringLiteral("INSERT INTO kavro_pcp.lote_entrada (id_lote_entrada, data_producao, data_validade) "
                        "VALUES (1, :producao, :validade)"),
        { { "PRODUCAO", { db::ParamType::DateTime, QDateTime(QDate(2026, 3, 7), QTime(0, 0)) } },
            { "VALIDADE", { db::ParamType::DateTime, QDateTime(QDate(2026, 4, 6), QTime(8, 30, 5)) } } });
    // The statement has no aliases, so its lower case column names must match the upper case
    // placeholders.
    layout(18, QStringLiteral("SELECT data_producao, data_validade FROM kavro_pcp.lote_entrada"),
        QStringLiteral("<<DATA_PRODUCAO>>|<<DATA_VALIDADE>>"), QString(), QString());
    ASSERT_TRUE(parametros.ImprimirEtiqueta(
        QString::fromLatin1(impressora.address()), QString(), QStringLiteral("1"), 18));
    // Midnight of 7 March is written as the date alone, while 08:30:05 on 6 April keeps its time
    // with seconds.
    EXPECT_EQ(impressora.waitForJobs(1).value(0), QByteArray("07/03/2026|06/04/2026 08:30:05\r\n"));
}

TEST(TParametrosEtiquetaListTest, getParamIgnoresCaseAndFindsTheFirst)
{
    TParametrosEtiquetaList lista;
    EXPECT_EQ(lista.Add(QStringLiteral("Peso"), 1.0, ftFloat), 0);
    // A name that differs only in case is added again rather than replacing the first. Add returns
    // the index of the new entry, and a lookup stops at the first match, the one with 1.0.
    EXPECT_EQ(lista.Add(QStringLiteral("PESO"), 2.0, ftFloat), 1);
    EXPECT_EQ(lista.GetParam(QStringLiteral("peso")), lista.Get(0));
    EXPECT_EQ(lista.GetParam(QStringLiteral("ação")), nullptr);
    lista.Add(QStringLiteral("Ação"), QStringLiteral("x"), ftString);
    // Case is ignored for accented letters too, which a comparison limited to ASCII would miss.
    EXPECT_EQ(lista.GetParam(QStringLiteral("AÇÃO")), lista.Get(2));
}

INSTANTIATE_TEST_SUITE_P(Backends, ImprimirEtiquetaTest,
    ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
    testsupport::backendName);
