/*
 * Runs the print preview with small generated reports and checks paging, scrolling, zoom and
 * printing. A report is a function that paints on a printer; Execute receives it and blocks in a
 * modal loop, so each test hands its steps to a helper that queues them first and closes the
 * window afterwards. Keys go to the page-number field, which holds the focus and passes navigation
 * on to the viewer.
 */
#include "dialogs/NumEdit.h"
#include "dialogs/U_Preview.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGraphicsView>
#include <QLabel>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace
{

// A report of `paginas` pages, each naming its number.
TF_Preview::Relatorio relatorio(int paginas, int* pintado = nullptr)
{
    // The returned function may be run several times, so `pintado` must outlive the preview; it
    // counts complete paintings. A printer starts on its first page, so newPage is called only
    // from page 2 on, or the report would open with a blank sheet.
    return [paginas, pintado](QPrinter* impressora) {
        QPainter pintor(impressora);
        for (int p = 1; p <= paginas; ++p) {
            if (p > 1)
                impressora->newPage();
            pintor.drawText(100, 100, QStringLiteral("Página %1").arg(p));
        }
        if (pintado)
            ++*pintado;
    };
}

// Runs `acao` inside the preview's modal loop, once it is shown.
void executa(TF_Preview& previa, TF_Preview::Relatorio r, const std::function<void()>& acao)
{
    // Queued before Execute, which does not return until the window closes. Capturing by reference
    // works because this frame stays alive during that loop.
    QMetaObject::invokeMethod(
        &previa,
        [&] {
            // Key and focus checks need an active window, so the steps wait for it.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&previa));
            acao();
            previa.close();
        },
        Qt::QueuedConnection);
    previa.Execute(std::move(r));
}

TEST(Preview, RendersOnShowAndPagesThroughTheReport)
{
    TF_Preview previa;
    int pintado = 0;
    executa(previa, relatorio(3, &pintado), [&] {
        EXPECT_TRUE(previa.isMaximized() || previa.windowState() & Qt::WindowMaximized);
        EXPECT_TRUE(previa.NumEdit1->hasFocus());
        EXPECT_TRUE(previa.Executed);
        // At least once, not exactly once: the number of times the viewer paints the report is not
        // fixed.
        EXPECT_GE(pintado, 1);
        EXPECT_EQ(previa.ppViewer1->pageCount(), 3);
        EXPECT_EQ(previa.AdrockComboBox1->currentText(), "Largura da Página");
        EXPECT_EQ(previa.ppViewer1->zoomMode(), QPrintPreviewWidget::FitToWidth);

        previa.SpeedButton6->click();
        EXPECT_EQ(previa.ppViewer1->currentPage(), 3);
        EXPECT_EQ(previa.NumEdit1->Value(), 3);
        EXPECT_EQ(previa.L_Status->text(), "Página 3 de 3");
        previa.SpeedButton4->click();
        EXPECT_EQ(previa.ppViewer1->currentPage(), 2);
        previa.SpeedButton3->click();
        previa.SpeedButton4->click(); // nothing before the first page
        EXPECT_EQ(previa.ppViewer1->currentPage(), 1);

        // The page-number field: a typed page with Enter; beyond the last goes to the last.
        previa.NumEdit1->setFocus();
        // The field showed 1, and the typed digit must replace it: an appended 12 would be beyond
        // the end and land on page 3.
        QTest::keyClicks(previa.NumEdit1, "2");
        QTest::keyClick(previa.NumEdit1, Qt::Key_Return);
        EXPECT_EQ(previa.ppViewer1->currentPage(), 2);
        previa.NumEdit1->selectAll();
        QTest::keyClicks(previa.NumEdit1, "9");
        QTest::keyClick(previa.NumEdit1, Qt::Key_Return);
        EXPECT_EQ(previa.ppViewer1->currentPage(), 3);
        QTest::keyClick(previa.NumEdit1, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(previa.ppViewer1->currentPage(), 1);
        QTest::keyClick(previa.NumEdit1, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(previa.ppViewer1->currentPage(), 3);
    });
    EXPECT_FALSE(previa.isVisible());
}

TEST(Preview, PageKeysScrollThroughAPageBeforeTurningIt)
{
    TF_Preview previa;
    executa(previa, relatorio(3), [&] {
        // The viewer does not expose its scroll position, so the test reaches for the graphics
        // view inside it.
        auto* barra = previa.ppViewer1->findChild<QGraphicsView*>()->verticalScrollBar();
        const int inicio = barra->value();
        QTest::keyClick(previa.NumEdit1, Qt::Key_Down);
        EXPECT_GT(barra->value(), inicio);
        QTest::keyClick(previa.NumEdit1, Qt::Key_Up);
        EXPECT_EQ(barra->value(), inicio);
        QTest::keyClick(previa.NumEdit1, Qt::Key_Home);
        EXPECT_EQ(previa.ppViewer1->currentPage(), 1);

        // At page width a page is taller than the window: Page Down scrolls first, then turns.
        int teclas = 0;
        // The limit of 50 keys keeps the test from hanging if the page never turns.
        while (previa.ppViewer1->currentPage() == 1 && teclas < 50) {
            QTest::keyClick(previa.NumEdit1, Qt::Key_PageDown);
            ++teclas;
        }
        // More than one key means that at least the first one scrolled within page 1.
        EXPECT_GT(teclas, 1);
        EXPECT_EQ(previa.ppViewer1->currentPage(), 2);
        EXPECT_EQ(previa.NumEdit1->Value(), 2);
        // One scroll bar runs through the whole report, so positions on page 2 are larger than
        // those on page 1. That is what lets the Page Up check below expect a smaller value.
        const int topoDaSegunda = barra->value();
        QTest::keyClick(previa.NumEdit1, Qt::Key_End); // bottom of the same page
        EXPECT_GT(barra->value(), topoDaSegunda);
        QTest::keyClick(previa.NumEdit1, Qt::Key_Home);
        EXPECT_EQ(barra->value(), topoDaSegunda);
        QTest::keyClick(previa.NumEdit1, Qt::Key_PageUp); // at the top: the previous page's bottom
        EXPECT_LT(barra->value(), topoDaSegunda);
        EXPECT_EQ(previa.ppViewer1->currentPage(), 1);
    });
}

TEST(Preview, ZoomListSetsTheViewersZoomAndGivesTheFocusBack)
{
    TF_Preview previa;
    executa(previa, relatorio(1), [&] {
        // A factor of 0 marks the fitting modes, where the zoom depends on the window and is not
        // compared. The list begins with an item other than the opening one, so every step is a
        // real change of selection.
        const std::vector<std::tuple<QString, QPrintPreviewWidget::ZoomMode, qreal>> casos = {
            { "Página Inteira", QPrintPreviewWidget::FitInView, 0 },
            { "Tamanho Normal", QPrintPreviewWidget::CustomZoom, 1.0 },
            { "10%", QPrintPreviewWidget::CustomZoom, 0.1 },
            { "150%", QPrintPreviewWidget::CustomZoom, 1.5 },
            { "Largura da Página", QPrintPreviewWidget::FitToWidth, 0 },
        };
        for (const auto& [item, modo, fator] : casos) {
            // Focus is moved to the list first, so finding it on the page field afterwards proves
            // that choosing an item gave it back.
            previa.AdrockComboBox1->setFocus();
            previa.AdrockComboBox1->setCurrentText(item);
            EXPECT_EQ(previa.ppViewer1->zoomMode(), modo) << item.toStdString();
            if (fator > 0) {
                EXPECT_NEAR(previa.ppViewer1->zoomFactor(), fator, 1e-9) << item.toStdString();
            }
            EXPECT_TRUE(previa.NumEdit1->hasFocus()) << item.toStdString();
        }
    });
}

TEST(Preview, PrintsTheWholeReportToThePrinter)
{
    QTemporaryDir pasta;
    TF_Preview previa;
    const QString arquivo = pasta.filePath("relatorio.pdf");
    // With an output file name the printer writes a PDF instead of using a device, so it is set
    // before the report is printed.
    previa.impressora()->setOutputFileName(arquivo);
    executa(previa, relatorio(2), [&] { previa.Imprime1->trigger(); });
    QFile pdf(arquivo);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // The newline in the pattern keeps the page tree's /Type /Pages entry out of the count.
    EXPECT_EQ(pdf.readAll().count("/Type /Page\n") + 0, 2);
}

} // namespace
