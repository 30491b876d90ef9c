/*
 * Fills label templates from a row of columns and values, formats numbers by mask, and sends raw
 * label text to files, sockets and print queues, comparing the exact result. The template and mask
 * checks are plain text comparisons that depend on outside state only through the process-wide
 * decimal separator. The sending tests put a temporary directory, a listening socket or a private
 * CUPS server where a printer would be, then read back the bytes that arrive. Working directory
 * and printer selection are shared by the whole process, so the tests that change them restore or
 * reset them at their end.
 */
#include "labels/ErroEtiqueta.h"
#include "labels/GeraNumeroCaixa.h"
#include "labels/U_EtiquetaZPL.h"
#include "platform/Format.h"
#include "platform/PrinterPort.h"
#include "platform/Printers.h"
#include "tests/labels/SeparadorDecimal.h"
#include "tests/support/Cups.h"
#include "tests/support/RawPrinterListener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::db::Column;
using platform::db::FieldKind;

namespace
{

Column coluna(const QString& nome, FieldKind tipo = FieldKind::Text)
{
    // Both leading fields get the same text, so these tests do not tell which of the two a
    // placeholder is matched against.
    return Column { nome, nome, tipo };
}

QByteArray leArquivo(const QString& caminho)
{
    QFile f(caminho);
    // The marker text keeps a file that cannot be opened distinct from one that exists but is
    // empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<sem arquivo>");
}

} // namespace

TEST(PreencheModeloTest, placeholderPresentInExactCaseIsReplacedInAnyCase)
{
    const QVector<Column> colunas { coluna(QStringLiteral("PESO"), FieldKind::Number) };
    const QVector<QVariant> linha { 12.5 };
    // The number must follow the current separator, so 12.5 is expected once as 12.5 and once as
    // 12,5.
    for (QChar sep : { QChar('.'), QChar(',') }) {
        SeparadorDecimal s(sep);
        const QString v = QStringLiteral("12") + sep + QStringLiteral("5");
        EXPECT_EQ(PreencheModeloEtiqueta(QStringLiteral("^FD<<PESO>>^FS^FD<<peso>>^FS"), colunas, linha),
            QStringLiteral("^FD%1^FS^FD%1^FS").arg(v));
    }
    // Without an exact-case <<PESO>> in the template, the lower-case form stays as it is; above,
    // it was replaced only because the exact form stood beside it.
    EXPECT_EQ(PreencheModeloEtiqueta(QStringLiteral("^FD<<peso>>^FS"), colunas, linha),
        QStringLiteral("^FD<<peso>>^FS"));
}

TEST(PreencheModeloTest, valuesBecomeTextAsTheStationShowsThem)
{
    SeparadorDecimal s('.');
    const QVector<Column> colunas { coluna(QStringLiteral("MEIA_NOITE"), FieldKind::DateTime),
        coluna(QStringLiteral("HORA"), FieldKind::DateTime), coluna(QStringLiteral("NADA")),
        coluna(QStringLiteral("QTD"), FieldKind::Number) };
    // A time of 00:00 drops out and leaves the date alone, a null value becomes empty text, 3.0
    // loses its decimals, and <<OUTRA>>, which has no column, stays in the output.
    const QVector<QVariant> linha { QDateTime(QDate(2026, 3, 7), QTime(0, 0)),
        QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9)), QVariant(), 3.0 };
    EXPECT_EQ(PreencheModeloEtiqueta(
                  QStringLiteral("<<MEIA_NOITE>>|<<HORA>>|<<NADA>>|<<QTD>>|<<OUTRA>>"), colunas, linha),
        QStringLiteral("07/03/2026|07/03/2026 14:05:09||3|<<OUTRA>>"));
}

TEST(PreencheModeloTest, unicodePlaceholderDecodesHexUtf16AndLaterColumnsFillEarlierValues)
{
    const QVector<Column> colunas { coluna(QStringLiteral("NOME")), coluna(QStringLiteral("A")),
        coluna(QStringLiteral("B")) };
    // The hex digits are read as UTF-16 with the low byte first: 4100 is A and 4200 is B. Plain
    // <<NOME>> still yields the digits themselves. Column A brings in <<B>>, which is filled
    // because B comes after A in the list.
    const QVector<QVariant> linha { QStringLiteral("41004200"), QStringLiteral("[<<B>>]"),
        QStringLiteral("b") };
    EXPECT_EQ(PreencheModeloEtiqueta(
                  QStringLiteral("<<UNICODE NOME>>/<<unicode nome>>/<<NOME>>/<<A>>"), colunas, linha),
        QStringLiteral("AB/AB/41004200/[b]"));
}

TEST(FormataNumeroMascaraTest, picturesOfZerosAndHashes)
{
    const struct {
        qint64 n;
        const char* mascara;
        // Zeros set a minimum width and never cut digits, so 123456 under 000 stays whole. A #
        // adds no padding, and literal text such as CX- is kept.
        const char* esperado;
    } casos[] = {
        { 42, "00000000", "00000042" },
        { 7, "000", "007" },
        { 123456, "000", "123456" },
        { 42, "#####0", "42" },
        { 5, "CX-0000", "CX-0005" },
        { 0, "00", "00" },
    };
    for (const auto& c : casos)
        EXPECT_EQ(FormataNumeroMascara(c.n, QLatin1String(c.mascara)), QLatin1String(c.esperado))
            << c.mascara;
}

TEST(EnviaDadosImpressoraTest, filePortGetsUtf8WithCrLfAndBlankTextNothing)
{
    QTemporaryDir dir;
    const QString antes = QDir::currentPath();
    // The port names below are relative file names, so they land in the temporary directory.
    QDir::setCurrent(dir.path());
    EnviaDadosImpressora(QStringLiteral("^XA^FDAçúcar^XZ"), QStringLiteral("tsprn")); // not the text device
    EnviaDadosImpressora(QStringLiteral(" \t\r\n "), QStringLiteral("vazio"));
    QDir::setCurrent(antes);

    // The literal is split after \xba because the c and a that follow are hex digits and would be
    // read as part of the escape.
    EXPECT_EQ(leArquivo(dir.filePath(QStringLiteral("tsprn"))),
        QByteArray("^XA^FDA\xc3\xa7\xc3\xba"
                   "car^XZ\r\n"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("vazio"))));
}

TEST(EnviaDadosImpressoraTest, socketPortAndItsFailureMessage)
{
    testsupport::RawPrinterListener impressora;
    EnviaDadosImpressora(QStringLiteral("^XA^XZ"), QString::fromLatin1(impressora.address()));
    // value(0) gives an empty array when no job came, so a missing job fails the comparison
    // instead of indexing past the end.
    EXPECT_EQ(impressora.waitForJobs(1).value(0), QByteArray("^XA^XZ\r\n"));

    // The directory does not exist, so the open fails, and the message must repeat the port as it
    // was given.
    const QString porta = QStringLiteral("/sem/pasta/LPT1");
    try {
        EnviaDadosImpressora(QStringLiteral("^XA^XZ"), porta);
        ADD_FAILURE() << "no error";
    } catch (const ErroEtiqueta& e) {
        EXPECT_EQ(e.mensagem(),
            QStringLiteral("Problemas ao abrir conexão com a porta /sem/pasta/LPT1 da impressora !"));
    }
}

TEST(EnviaDadosImpressoraTest, genericInAnyCaseGoesToTheSpoolerAndTsprnThenUsesTheSamePrinter)
{
    testsupport::PrivateCups cups;
    testsupport::RawPrinterListener zebra, escritorio;
    ASSERT_TRUE(cups.running()) << cups.error().toStdString();
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Escritorio"), escritorio.port(), true));
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Zebra_Generic"), zebra.port()));
    // The selection outlives a single call, so one left by an earlier test could steer these jobs.
    platform::Printers::resetSelection();

    EnviaDadosImpressora(QStringLiteral("^XA^FDum^XZ"), QStringLiteral("gEnErIc"));
    // TSPRN names no queue itself; it must follow the one chosen by the GENERIC call before it, so
    // the order of these two calls matters.
    EnviaDadosImpressora(QStringLiteral("^XA^FDdois^XZ"), QStringLiteral("TSPRN"));

    const auto trabalhos = zebra.waitForJobs(2);
    ASSERT_EQ(trabalhos.size(), 2);
    EXPECT_EQ(trabalhos[0], QByteArray("^XA^FDum^XZ")); // the spooler sends the bytes alone
    EXPECT_EQ(trabalhos[1], QByteArray("^XA^FDdois^XZ\r\n"));
    EXPECT_TRUE(escritorio.waitForJobs(0, 0).isEmpty());
    platform::Printers::resetSelection();
}

// A spooler job that does not print is a label that did not print, on "GENERIC" as on the text device.
TEST(EnviaDadosImpressoraTest, aSpoolerJobThatCannotPrintRaisesTheSpoolersMessage)
{
    testsupport::PrivateCups cups;
    testsupport::RawPrinterListener zebra;
    ASSERT_TRUE(cups.running()) << cups.error().toStdString();
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Zebra_Generic"), zebra.port()));
    ASSERT_TRUE(cups.admin(QStringLiteral("cupsdisable"), { QStringLiteral("Zebra_Generic") }));
    platform::Printers::resetSelection();
    const struct {
        const char* porta;
        const char* mensagem;
    } casos[] = {
        { "GENERIC", "A fila de Impressão não imprimiu a etiqueta!" },
        { "TSPRN", "Problemas ao abrir conexão com a porta TSPRN da impressora !" },
    };
    for (const auto& c : casos) {
        // A new run for each port keeps the first failure from affecting what the second one
        // reports.
        platform::PrintRun impressao;
        try {
            EnviaDadosImpressora(QStringLiteral("^XA^XZ"), QLatin1String(c.porta), impressao);
            ADD_FAILURE() << c.porta << ": no error";
        } catch (const ErroEtiqueta& e) {
            // Only the start is compared, which leaves room for further detail after the fixed
            // text.
            EXPECT_TRUE(e.mensagem().startsWith(QString::fromUtf8(c.mensagem))) << e.mensagem().toStdString();
        }
        EXPECT_FALSE(impressao.mayHavePrinted()) << c.porta;
    }
    platform::Printers::resetSelection();
}
