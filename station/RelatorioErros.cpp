/*
 * Turns the rows of a query into an HTML table and sends it to a printer or a preview window.
 * visualizar gives the preview a callback to imprimir, which builds the text afresh through html()
 * and has rodape supply each page's footer. The object holds only a reference to the query, so the
 * query must outlive it, and building the table moves the query's cursor.
 */
#include "station/RelatorioErros.h"

#include "data/U_KAVRO.h"
#include "dialogs/ImpressaoPaginada.h"
#include "dialogs/U_Preview.h"
#include "platform/Format.h"
#include "platform/db/Query.h"

#include <QBuffer>
#include <QDateTime>
#include <QPrinter>

RelatorioErros::RelatorioErros(platform::db::Query& lista)
    : lista_(lista)
{
}

QString RelatorioErros::html() const
{
    QString logo;
    try {
        const QImage imagem = LogotipoEmpresa();
        if (!imagem.isNull()) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            // Encoded in memory and embedded as base64, so the HTML needs no image file beside it.
            imagem.save(&buffer, "PNG");
            logo = QStringLiteral("<img height=48 src=\"data:image/png;base64,%1\"/>")
                       .arg(QString::fromLatin1(bytes.toBase64()));
        }
    } catch (...) {
        // the logo is decoration: the table prints without it
    }
    QString linhas;
    // Starts from the first row whatever the cursor's position, so a second print gives the whole
    // table again.
    for (lista_.first(); !lista_.eof(); lista_.next()) {
        linhas
            += QStringLiteral("<tr><td>%1</td><td>%2</td><td align=center style=\"font-size:7pt\">%3<br/>%4"
                              "</td></tr>")
                   .arg(lista_.fieldByName(QStringLiteral("CODIGO")).asString().toHtmlEscaped(),
                       lista_.fieldByName(QStringLiteral("DESCRICAO")).asString().toHtmlEscaped(),
                       lista_.fieldByName(QStringLiteral("LABEL1")).asString().toHtmlEscaped(),
                       lista_.fieldByName(QStringLiteral("LABEL2")).asString().toHtmlEscaped());
    }
    // The query is shared with its owner: the cursor goes back to the first row instead of staying
    // at the end.
    lista_.first();
    return QStringLiteral("<table width=100%><tr><td>%1</td><td align=center><h2>Tabela de Erros do PLC / ERP"
                          "</h2></td></tr></table><hr/>"
                          "<table width=100% border=1 cellspacing=0 cellpadding=3>"
                          "<tr><th>Código DataMatrix</th><th>Descrição do Erro</th><th></th></tr>%2</table>")
        .arg(logo, linhas);
}

QString RelatorioErros::rodape(int pagina, int paginas, const QDateTime& impressao)
{
    return QStringLiteral("Página %1 de %2    %3    Produção Automática")
        .arg(pagina)
        .arg(paginas)
        .arg(platform::Format::instance().dateTimeToStr(impressao));
}

void RelatorioErros::imprimir(QPrinter* impressora) const
{
    // Taken once, so that the pages of one print carry the same time even when the clock moves on
    // meanwhile.
    const QDateTime agora = QDateTime::currentDateTime();
    imprimePaginado(
        impressora, html(), [&agora](int pagina, int paginas) { return rodape(pagina, paginas, agora); });
}

void RelatorioErros::visualizar(QWidget* dono) const
{
    TF_Preview previa(dono);
    previa.impressora()->setPageSize(QPageSize(QPageSize::Letter));
    previa.Execute([this](QPrinter* p) { imprimir(p); });
}
