/*
 * Lays the HTML out as one tall document whose page height is the printable height less a footer
 * band. It then paints one slice of that document on each printer page, with the footer below it.
 */
#include "dialogs/ImpressaoPaginada.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>

void imprimePaginado(
    QPrinter* impressora, const QString& html, const std::function<QString(int pagina, int paginas)>& rodape)
{
    QPainter pintor;
    if (!pintor.begin(impressora))
        return;
    const QRectF area = impressora->pageLayout().paintRectPixels(impressora->resolution());
    QFont fonteRodape = pintor.font();
    fonteRodape.setPointSizeF(8);
    const qreal alturaRodape = QFontMetricsF(fonteRodape, impressora).height() * 2;

    QTextDocument documento;
    // The printer's metrics must be in place before the page count is taken, or text would be
    // measured at another resolution than it is painted at.
    documento.documentLayout()->setPaintDevice(impressora);
    documento.setHtml(html);
    documento.setPageSize(QSizeF(area.width(), area.height() - alturaRodape));
    const qreal alturaPagina = documento.pageSize().height();
    const int paginas = documento.pageCount();
    for (int pagina = 0; pagina < paginas; ++pagina) {
        if (pagina > 0)
            impressora->newPage();
        pintor.save();
        // With a page height of 1000, index 2 is shifted up by 2000 and only 2000 to 3000 is
        // drawn. The restore undoes the shift, so the footer uses plain page coordinates.
        pintor.translate(0, -pagina * alturaPagina);
        documento.drawContents(&pintor, QRectF(0, pagina * alturaPagina, area.width(), alturaPagina));
        pintor.restore();
        pintor.setFont(fonteRodape);
        pintor.drawLine(QPointF(0, alturaPagina + alturaRodape / 4),
            QPointF(area.width(), alturaPagina + alturaRodape / 4));
        pintor.drawText(QRectF(0, alturaPagina + alturaRodape / 3, area.width(), alturaRodape * 2 / 3),
            Qt::AlignCenter, rodape(pagina + 1, paginas));
    }
    pintor.end();
}
