// The accounting-inconsistency report printed for real: a private CUPS scheduler with two raw
// queues, the report's PDF received by the queue that is the process's current printer.
#include "dialogs/U_ProcessarContabilizacaoInconsistencia.h"
#include "platform/Printers.h"
#include "platform/db/Database.h"
#include "tests/support/Cups.h"
#include "tests/support/HostDatabase.h"
#include "tests/support/RawPrinterListener.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace
{

using testsupport::PrivateCups;
using testsupport::RawPrinterListener;

// Extracts the text with pdftotext, which writes to standard output because of the "-" argument
// and ends each page with a form feed. The file is closed first so that the other process sees all
// of it. The result is empty if the file cannot be opened.
QString textoDoPdf(const QByteArray& pdf)
{
    QTemporaryDir pasta;
    QFile arquivo(pasta.filePath("relatorio.pdf"));
    if (!arquivo.open(QIODevice::WriteOnly))
        return {};
    arquivo.write(pdf);
    arquivo.close();
    QProcess texto;
    texto.start("pdftotext", { "-layout", arquivo.fileName(), "-" });
    texto.waitForFinished(20000);
    return QString::fromUtf8(texto.readAllStandardOutput());
}

TEST(RelatorioInconsistencia, PrintsOnTheCurrentPrinterWithAFooterOnEveryPage)
{
    PrivateCups cups; // before the first CUPS call of the process
    RawPrinterListener padrao;
    RawPrinterListener escolhida;
    ASSERT_TRUE(cups.running()) << cups.error().toStdString();
    // The last argument makes this queue the system default. The report is sent to the other one,
    // so a print that ignored the process's own choice would arrive here.
    ASSERT_TRUE(cups.addRawQueue("Office_Laser", padrao.port(), true)) << cups.error().toStdString();
    ASSERT_TRUE(cups.addRawQueue("Relatorios", escolhida.port())) << cups.error().toStdString();
    platform::Printers::setCurrent("Relatorios");

    auto conn = testsupport::openHostDatabase(testsupport::Backend::Sqlite, false);
    platform::db::Database database;
    // The handle is borrowed. `conn` is declared first and so destroyed last, after the database
    // and the window that use it.
    database.setHandle(conn.get());
    // Generates 120 rows, NF-1 to NF-120, enough to run past one page.
    conn->execute(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 120) "
        "insert into kavro_fis.inconsistencia_contabilizacao "
        "(codigo_empresa, data, chave, especie, documento, descricao_erro) "
        "select 1, '2026-12-15 10:00:00', i, 'NF', 'NF-' || i, 'Conta contábil não informada' from n");

    TF_ProcessarContabilizacaoInconsistencia janela;
    ASSERT_TRUE(janela.reabreInconsistencias());
    janela.B_Imprime->click();

    const QList<QByteArray> trabalhos = escolhida.waitForJobs(1);
    ASSERT_EQ(trabalhos.size(), 1);
    const QString texto = textoDoPdf(trabalhos.first());
    // The form feed after the last page would add an empty entry, which is skipped so that the
    // index matches the page number.
    const QStringList folhas = texto.split(QChar('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(folhas.size(), 2) << texto.toStdString();
    for (int i = 0; i < folhas.size(); ++i) {
        EXPECT_TRUE(folhas[i].contains(QString("Pag.: %1").arg(i + 1))) << i;
        EXPECT_TRUE(folhas[i].contains("Emissão:")) << i;
        EXPECT_TRUE(folhas[i].contains("Produção Automática")) << i;
    }
    EXPECT_TRUE(texto.contains("Relação Inconsistências Contabilização"));
    // The trailing space matters: NF-1 alone would also be found inside NF-10 or NF-120.
    EXPECT_TRUE(texto.contains("NF-1 ") && texto.contains("NF-120"));
    EXPECT_TRUE(padrao.waitForJobs(1, 500).isEmpty()); // not the system default
    // The selection belongs to the process, so it is reset for the tests that follow.
    platform::Printers::resetSelection();
}

} // namespace
