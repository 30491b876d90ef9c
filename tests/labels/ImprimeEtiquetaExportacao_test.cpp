/*
 * Runs export labels from the request to the printed bytes and checks what arrives, what the
 * operator is told and what stays behind on disk. The database holds a layout with its records,
 * fields and box rows; a TEtiqueta naming that layout goes through
 * TGeraEtiquetaTesteira::CriarEtq, and espera waits for the run to end before anything is checked.
 * Output goes to a plain file that plays the printer port, or through a private CUPS server to a
 * raw listener. Tests change the layout, the rows or the request before the run, and the whole
 * suite runs against both SQLite and PostgreSQL.
 */
#include "labels/TGeraEtiquetaTesteira.h"
#include "platform/PrinterWorkFolder.h"
#include "platform/Printers.h"
#include "tests/labels/BancoEtiqueta.h"
#include "tests/labels/SeparadorDecimal.h"
#include "tests/support/Cups.h"
#include "tests/support/RawPrinterListener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace db = platform::db;

namespace
{

// Layout 20: record 1 fixed (box number in 10, kind in 5), record 2 the weight with a decimal comma.
// Its statement reads a table of its own, which may hold several rows for one box number.
class ImprimeEtiquetaExportacaoTest : public LoteEtiquetaTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first: the inserts below fill layout tables that this class does
        // not create. Only caixa_exportacao is made here.
        LoteEtiquetaTest::SetUp();
        exec(QStringLiteral(
            "INSERT INTO kavro_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout) VALUES "
            "(20, 'CAIXA', "
            "'SELECT numero_caixa AS A, especie_movimento AS B, peso AS P FROM kavro_pcp.caixa_exportacao "
            "WHERE numero_caixa = :NUMERO_CAIXA ORDER BY id', 1, 0)"));
        exec(QStringLiteral(
            "INSERT INTO kavro_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, "
            "fixo) VALUES (1, 20, 1, 1), (2, 20, 2, 0)"));
        // The first field asks for 'a' while the statement names the column A, so a plain print
        // also shows that columns are found regardless of case. The weight has no width, just the
        // mask 990D00.
        exec(QStringLiteral(
            "INSERT INTO kavro_ven.layout_exp_campo (id_layout_exp_campo, id_layout_exp_registro, ordem, "
            "tipo, "
            "formato, tamanho, conteudo, elimina_espaco_vazio) VALUES (1, 1, 1, 'V', NULL, 10, 'a', 0), "
            "(2, 1, 2, 'V', NULL, 5, 'B', 0), (3, 2, 1, 'V', '990D00', NULL, 'P', 0)"));
        exec(QStringLiteral("CREATE TABLE kavro_pcp.caixa_exportacao (id integer, numero_caixa varchar(20), "
                            "especie_movimento varchar(10), peso numeric, data_validade timestamp)"));
        // Both rows carry box number 000123, so one label has to contain two rows, in id order.
        exec(QStringLiteral(
            "INSERT INTO kavro_pcp.caixa_exportacao (id, numero_caixa, especie_movimento, peso) "
            "VALUES (1, '000123', 'PRD', 12.5), (2, '000123', 'XY', 3)"));
        // The port is an ordinary file path, which lets a test read back the bytes that a parallel
        // port would have received.
        porta = dir.filePath(QStringLiteral("LPT1"));
    }
    TEtiqueta pedido(const QString& numeroCaixa)
    {
        TEtiqueta e;
        e.imprimeTesteira = true;
        e.numeroCaixa = numeroCaixa;
        e.qtdEtiquetas = 1;
        e.idLayoutImpressao = 20;
        e.portaImpressora = porta;
        return e;
    }
    // A missing file gives a marker text instead of an empty array, so "the port was never opened"
    // can be told apart from "nothing was written to it".
    QByteArray impresso()
    {
        QFile f(porta);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<nada>");
    }

    // GoogleTest builds a new fixture object for each test, so the directory starts empty and an
    // existing port file can only come from the test's own runs.
    QTemporaryDir dir;
    QString porta;
};

// The wildcard after the box number catches the plain work file name as well as one with a suffix
// added to it.
QStringList arquivosDeTrabalho(const QString& caixa)
{
    return QDir(platform::PrinterWorkFolder::path())
        .entryList({ QStringLiteral("etiqueta_") + caixa + QLatin1Char('*') });
}

} // namespace

TEST_P(ImprimeEtiquetaExportacaoTest, recordsBecomeLinesJoinedAtThePort)
{
    ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(pedido(QStringLiteral("000123")))));
    // Box 000123 is padded to 10 places, while the padding of PRD from 3 to 5 is lost at the end
    // of its line. The four lines (000123    PRD / 12,50 / 000123    XY / 3,00) are then joined
    // with nothing between them, and one CR LF closes the label.
    EXPECT_EQ(impresso(), QByteArray("000123    PRD12,50000123    XY3,00\r\n"));
    EXPECT_TRUE(mensagens->texts().isEmpty()) << mensagens->texts().join('|').toStdString();
    EXPECT_TRUE(arquivosDeTrabalho(QStringLiteral("000123")).isEmpty());
}

TEST_P(ImprimeEtiquetaExportacaoTest, leftoverWorkFileGivesATimestampedName)
{
    const QString sobra = platform::PrinterWorkFolder::path() + QStringLiteral("etiqueta_000123");
    // The unnamed QFile closes at the end of this statement and leaves an empty file, which
    // occupies the name the run would take first.
    QFile(sobra).open(QIODevice::WriteOnly);
    ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(pedido(QStringLiteral("000123")))));
    EXPECT_EQ(impresso(), QByteArray("000123    PRD12,50000123    XY3,00\r\n"));
    // The run removes its own work file but must leave the one it found, so exactly the old name
    // remains.
    EXPECT_EQ(
        arquivosDeTrabalho(QStringLiteral("000123")), QStringList { QStringLiteral("etiqueta_000123") });
    // Other tests expect the work folder to hold no file for this box, so the leftover has to go.
    QFile::remove(sobra);
}

TEST_P(ImprimeEtiquetaExportacaoTest, noRowsListsTheParametersAndPrintsNothing)
{
    // Three parameters of different kinds are put in the statement, because the message lists them
    // one by one with their count. Box 999 does not exist, so no row comes back.
    exec(QStringLiteral("UPDATE kavro_ven.layout_exp SET sql = 'SELECT numero_caixa AS A, especie_movimento "
                        "AS B, peso AS P FROM "
                        "kavro_pcp.caixa_exportacao WHERE numero_caixa = :NUMERO_CAIXA AND peso <> :PESO "
                        "AND data_validade <> :DATA_VALIDADE'"));
    // The expected text has the weight as 12,5, so the separator is set before the run instead of
    // being left to the machine's locale.
    const SeparadorDecimal virgula(u',');
    TEtiqueta e = pedido(QStringLiteral("999"));
    e.pesoLiquido = 12.5;
    // The time of 08:30 is there to be dropped: the message shows 15/12/2026 alone.
    e.dataValidade = QDateTime(QDate(2026, 12, 15), QTime(8, 30));
    ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(e)));
    // Values as the operator reads them: the decimal comma, the date of a date parameter.
    EXPECT_EQ(mensagens->texts(),
        QStringList { QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (20) ! "
                                     "Parametros: NUMERO_CAIXA = 999\rPESO = 12,5\rDATA_VALIDADE = "
                                     "15/12/2026\rTotal parametros: 3") })
        << mensagens->texts().join('|').toStdString();
    EXPECT_FALSE(QFile::exists(porta));
}

TEST_P(ImprimeEtiquetaExportacaoTest, inactiveLayoutOrMissingColumnFailsTheLabel)
{
    exec(QStringLiteral("UPDATE kavro_ven.layout_exp SET ativo = 0"));
    ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(pedido(QStringLiteral("000123")))));
    // The reason is reported twice: first by itself, then at the end of the general print error,
    // which adds the layout's number and description.
    const QString inativo
        = QStringLiteral("O Layout Informado(20) encontra-se inativo! Por favor, verifique!");
    EXPECT_EQ(mensagens->texts(),
        (QStringList { inativo,
            QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r20 - "
                           "CAIXA!\r\r")
                + inativo }));

    // Both halves of the test use the same message recorder, so the texts of the first must go
    // before the second is counted.
    mensagens->clear();
    exec(QStringLiteral("UPDATE kavro_ven.layout_exp SET ativo = 1"));
    // Field 2 now names a column that the statement does not return. The layout is active again,
    // so this is the one thing left that can fail.
    exec(QStringLiteral(
        "UPDATE kavro_ven.layout_exp_campo SET conteudo = 'SEM_COLUNA' WHERE id_layout_exp_campo = 2"));
    ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(pedido(QStringLiteral("000123")))));
    ASSERT_EQ(mensagens->texts().size(), 1);
    EXPECT_TRUE(mensagens->texts().first().startsWith(QStringLiteral("Erro ao Imprimir Etiqueta.")));
    EXPECT_FALSE(QFile::exists(porta));
    EXPECT_TRUE(arquivosDeTrabalho(QStringLiteral("000123")).isEmpty());
}

TEST_P(ImprimeEtiquetaExportacaoTest, workFileIsRemovedAlsoWhenTheBookkeepingAfterItFails)
{
    // Marking slaughter records as printed needs this table. With it renamed, that step fails
    // while the label is under way.
    exec(QStringLiteral("ALTER TABLE kavro_pec.registro_abate RENAME TO registro_abate_fora"));
    TEtiqueta e = pedido(QStringLiteral("000123"));
    e.setaImpressaoClassificacaoFinalRastreabilidade = true;
    e.cracha = QStringLiteral("1234");
    ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(e)));
    // No port file means the bookkeeping runs before the text is sent to the port, so its failure
    // also stops the print.
    EXPECT_FALSE(QFile::exists(porta));
    EXPECT_TRUE(arquivosDeTrabalho(QStringLiteral("000123")).isEmpty());
}

TEST_P(ImprimeEtiquetaExportacaoTest, unicodeLabelGoesStraightToThePortDecoded)
{
    exec(QStringLiteral(
        "UPDATE kavro_ven.layout_exp_campo SET tipo = 'U', conteudo = 'HEX' WHERE id_layout_exp_campo = 1"));
    // The doubled quotes are SQL escapes inside the stored statement. Selecting from the layout's
    // own row is a way to get exactly one row of constants.
    exec(QStringLiteral(
        "UPDATE kavro_ven.layout_exp SET sql = 'SELECT CAST(''d300e700'' AS varchar(20)) AS HEX, "
        "CAST(''-'' AS varchar(2)) AS B, 1 AS P FROM kavro_ven.layout_exp WHERE id_layout_exp = 20'"));
    ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(pedido(QStringLiteral("000123")))));
    // Nothing is trimmed: the fixed width of the dash and the sign place of the number stay.
    EXPECT_EQ(impresso(), QByteArray("\xc3\x93\xc3\xa7-       1,00\r\n"));
    EXPECT_TRUE(mensagens->texts().isEmpty()) << mensagens->texts().join('|').toStdString();
}

TEST_P(ImprimeEtiquetaExportacaoTest, spoolerGetsTheWorkFileAndPrnTheJoinedText)
{
    testsupport::PrivateCups cups;
    testsupport::RawPrinterListener zebra;
    ASSERT_TRUE(cups.running()) << cups.error().toStdString();
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Zebra"), zebra.port(), true));
    // The printer selection lives outside the fixture, so a choice made by an earlier test is
    // dropped before the queue is used.
    platform::Printers::resetSelection();

    TEtiqueta spool = pedido(QStringLiteral("000123"));
    spool.usaSpoolImpressora = true;
    ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(spool)));
    TEtiqueta prn = pedido(QStringLiteral("000123"));
    prn.portaImpressora = QStringLiteral("PRN");
    ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(prn)));

    // With the spool flag the work file goes out as it is, one CR LF after each record line. PRN
    // gets the same joined text as a port. The jobs must arrive in the order of the runs.
    EXPECT_EQ(zebra.waitForJobs(2),
        (QList<QByteArray> { "000123    PRD\r\n12,50\r\n000123    XY\r\n3,00\r\n",
            "000123    PRD12,50000123    XY3,00\r\n" }));
    EXPECT_TRUE(mensagens->texts().isEmpty()) << mensagens->texts().join('|').toStdString();
}

// The spooler's word is the label's on every port that reaches it: a disabled queue and a held job
// fail the run, and nothing of it is out.
TEST_P(ImprimeEtiquetaExportacaoTest, aSpoolerJobThatDoesNotPrintFailsTheRun)
{
    testsupport::PrivateCups cups;
    testsupport::RawPrinterListener zebra;
    ASSERT_TRUE(cups.running()) << cups.error().toStdString();
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Zebra_Generic"), zebra.port(), true));
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Retida"), zebra.port()));
    // A disabled CUPS queue still accepts jobs but does not process them; the hold option set next
    // parks each job of the other queue until someone releases it.
    ASSERT_TRUE(cups.admin(QStringLiteral("cupsdisable"), { QStringLiteral("Zebra_Generic") }));
    ASSERT_TRUE(cups.admin(QStringLiteral("lpadmin"),
        { QStringLiteral("-p"), QStringLiteral("Retida"), QStringLiteral("-o"),
            QStringLiteral("job-hold-until-default=indefinite") }));
    // GENERIC reaches Zebra_Generic with no current printer set, while PRN and the empty port with
    // the spool flag depend on the current printer. The reason differs by route: PRN reports the
    // failure when its connection is closed, the other two as a queue that did not print.
    const struct {
        const char* porta;
        bool spool;
        const char* atual; // the current printer, when the port does not choose it
        const char* motivo;
    } casos[] = {
        { "GENERIC", false, "", "A fila de Impressão não imprimiu a etiqueta!" },
        { "PRN", false, "Retida", "Problemas ao fechar a conexão com a impressora !" },
        { "", true, "Retida", "A fila de Impressão não imprimiu a etiqueta!" },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.porta);
        platform::Printers::setCurrent(QLatin1String(c.atual));
        TEtiqueta e = pedido(QStringLiteral("000123"));
        e.portaImpressora = QLatin1String(c.porta);
        e.usaSpoolImpressora = c.spool;
        // The signal is kept because the reason for the failure is read from it after the run has
        // ended.
        const platform::EndSignal fim = TGeraEtiquetaTesteira::CriarEtq(e);
        ASSERT_TRUE(espera(fim));
        EXPECT_TRUE(fim.failure().startsWith(QString::fromUtf8(c.motivo))) << fim.failure().toStdString();
        EXPECT_FALSE(e.impressao.mayHavePrinted());
    }
    // Without this the held queue would stay selected for later tests in the same process.
    platform::Printers::resetSelection();
    // Both queues lead to the same listener, so one look at it covers all three cases.
    EXPECT_TRUE(zebra.waitForJobs(0, 0).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Backends, ImprimeEtiquetaExportacaoTest,
    ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
    testsupport::backendName);
