/*
 * Checks the error report by both its ways out: the preview window on screen and the pages sent to
 * a printer. Each test opens a query on its own SQLite database and hands it to RelatorioErros.
 * The preview is inspected from inside its own event loop, while the printed output goes to a PDF
 * whose text is read back with pdftotext.
 */
#include "dialogs/U_Preview.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "station/RelatorioErros.h"
#include "station/SqlEstacao.h"
#include "tests/support/HostDatabase.h"

#include <QApplication>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace
{

TEST(RelatorioErros, TheErrorTableOpensInTheReportPreview)
{
    auto conn = testsupport::openHostDatabase(testsupport::Backend::Sqlite, false);
    platform::db::Database database;
    database.setHandle(conn.get());
    platform::db::Query lista;
    lista.setSql(sqlestacao::Q_ListError());
    lista.open();

    int paginas = 0;
    QString titulo;
    // visualizar() does not return until the preview closes, so the inspection is queued
    // beforehand and runs once the preview's event loop does. If no visible preview is found,
    // paginas stays 0 and titulo empty, and the checks below fail.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* previa = qobject_cast<TF_Preview*>(w); previa && previa->isVisible()) {
                    EXPECT_TRUE(QTest::qWaitForWindowActive(previa));
                    paginas = previa->ppViewer1->pageCount();
                    titulo = previa->windowTitle();
                    // Closing the preview lets visualizar() return; page count and title are read
                    // before that.
                    previa->B_Sair->click();
                }
        },
        Qt::QueuedConnection);
    RelatorioErros(lista).visualizar(nullptr);
    EXPECT_EQ(titulo, "Visualização");
    EXPECT_GE(paginas, 1);
    EXPECT_TRUE(RelatorioErros(lista).html().contains("ERROR_9999"));
}

// Every page carries its own footer: page of pages, print time and caption.
TEST(RelatorioErros, EveryPrintedPageCarriesItsFooter)
{
    auto conn = testsupport::openHostDatabase(testsupport::Backend::Sqlite, false);
    platform::db::Database database;
    database.setHandle(conn.get());
    platform::db::Query lista;
    // Generates 150 rows, ERROR_1 to ERROR_150, enough to spill over onto a second page.
    lista.setSql("with recursive n(i) as (select 1 union all select i + 1 from n where i < 150) "
                 "select 'ERROR_' || i as CODIGO, 'Erro de teste ' || i as DESCRICAO, "
                 "'CB1' as LABEL1, '101%12500g' as LABEL2 from n");
    lista.open();

    QTemporaryDir pasta;
    const QString pdf = pasta.filePath("erros.pdf");
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setOutputFormat(QPrinter::PdfFormat);
    impressora.setOutputFileName(pdf);
    impressora.setPageSize(QPageSize(QPageSize::Letter));
    RelatorioErros(lista).imprimir(&impressora);

    QProcess texto;
    texto.start("pdftotext", { "-layout", pdf, "-" });
    // Also false when pdftotext cannot be started, so the test needs that tool installed.
    ASSERT_TRUE(texto.waitForFinished(20000));
    const QString paginas = QString::fromUtf8(texto.readAllStandardOutput());
    // pdftotext ends each page with a form feed; skipping empty parts drops the piece after the
    // last one.
    const QStringList folhas = paginas.split(QChar('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(folhas.size(), 2);
    for (int i = 0; i < folhas.size(); ++i) {
        EXPECT_TRUE(folhas[i].contains(QString("Página %1 de %2").arg(i + 1).arg(folhas.size()))) << i;
        EXPECT_TRUE(folhas[i].contains("Produção Automática")) << i;
    }
    // The space after ERROR_1 matters: without it ERROR_10 or ERROR_150 would match too.
    EXPECT_TRUE(paginas.contains("ERROR_1 ") && paginas.contains("ERROR_150"));
}

} // namespace
