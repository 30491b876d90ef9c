/*
 * Lists the accounting inconsistencies in a grid, gives them as plain text and prints them as a
 * paged report. reabreInconsistencias runs the query and copies its rows into modelo_, which feeds
 * the grid and textoInconsistencias. Relatorio reads the query itself instead, because it needs
 * the full error text, and imprimeRelatorio paints that HTML with a footer on each page. The list
 * therefore has to be opened before it is shown or printed.
 */
#include "dialogs/U_ProcessarContabilizacaoInconsistencia.h"

#include "data/U_KAVRO.h"
#include "dialogs/ImpressaoPaginada.h"
#include "dialogs/TModeloConsulta.h"
#include "platform/Format.h"
#include "platform/Printers.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QPrinter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
// Titles come from retranslateUi.
const QList<TModeloConsulta::Coluna> colunas = {
    { QStringLiteral("CODIGO_EMPRESA"), {} },
    { QStringLiteral("DATA"), {} },
    { QStringLiteral("CHAVE"), {} },
    { QStringLiteral("ESPECIE"), {} },
    { QStringLiteral("DOCUMENTO"), {} },
    { QStringLiteral("DESCRICAO"), {} },
};
} // namespace

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* parent)
    : TF_Single_Form5(parent)
{
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    B_Imprime = adicionaBotao(QStringLiteral("B_Imprime"));
    connect(
        B_Imprime, &QToolButton::clicked, this, &TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick);

    modelo_ = new TModeloConsulta(colunas, this);
    cxGrid1 = new QTableView(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setModel(modelo_);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->horizontalHeader()->setStretchLastSection(true);
    L_Total = new QLabel(this);
    L_Total->setObjectName(QStringLiteral("L_Total"));
    conteudo()->addWidget(cxGrid1, 1);
    conteudo()->addWidget(L_Total);
    // Runs after the button, model and label exist, since it writes to all of them; the query is
    // not open yet, so the total stays blank.
    retranslateUi();

    // The grid shows the first 250 characters as descricao, while i.* still brings the whole
    // descricao_erro for the report.
    Q_Inconsistencia.setSql(QStringLiteral("select i.*, substr(i.descricao_erro, 1, 250) descricao from "
                                           "kavro_fis.inconsistencia_contabilizacao i "
                                           "order by i.data, i.especie"));

    // Starting values for the report heading: the current company, and a period that begins and
    // ends on the same day. Both fields are public, so the code that opens the window can replace
    // them before printing.
    sEmpresaContabil = NomeEmpresa(EmpresaAtual().toDouble());
    const QString hoje = platform::Format::instance().dateToStr(DataHoraServidor().date());
    sPeriodoContabil = hoje + QStringLiteral(" a ") + hoje;
}

void TF_ProcessarContabilizacaoInconsistencia::retranslateUi()
{
    TF_Single_Form5::retranslateUi();
    setWindowTitle(tr("Inconsistências Contábeis"));
    B_Imprime->setText(tr("&Imprime"));
    B_Imprime->setToolTip(tr("Imprimir o relatório"));
    modelo_->setTitulos(
        { tr("Empresa"), tr("Data"), tr("Chave"), tr("Espécie"), tr("Documento"), tr("Descrição") });
    mostraTotal();
}

void TF_ProcessarContabilizacaoInconsistencia::mostraTotal()
{
    // The count is read only from an open query. %L1 groups the digits by the default locale, so
    // 1234 appears as 1.234 in Brazilian Portuguese.
    if (Q_Inconsistencia.active())
        L_Total->setText(tr("Total:%L1").arg(Q_Inconsistencia.recordCount()));
}

bool TF_ProcessarContabilizacaoInconsistencia::reabreInconsistencias()
{
    // Closing first makes open() run the select again, so rows added since the last call appear.
    // The model is reloaded before the total, and grid and count then describe the same result.
    Q_Inconsistencia.close();
    Q_Inconsistencia.open();
    modelo_->recarregar(Q_Inconsistencia);
    mostraTotal();
    return !Q_Inconsistencia.isEmpty();
}

// Reads the model, not the query, so the query's position is untouched and the text matches the
// last reload, with descriptions cut at 250 characters. Two rows give two lines with no line break
// at the end; an empty list gives an empty string.
QString TF_ProcessarContabilizacaoInconsistencia::textoInconsistencias() const
{
    QStringList linhas;
    for (int linha = 0; linha < modelo_->rowCount(); ++linha) {
        QStringList campos;
        for (int coluna = 0; coluna < modelo_->columnCount(); ++coluna)
            campos << modelo_->index(linha, coluna).data().toString();
        linhas << campos.join(QStringLiteral(" | "));
    }
    return linhas.join(QLatin1Char('\n'));
}

QString TF_ProcessarContabilizacaoInconsistencia::Relatorio()
{
    // Each value is escaped here, so a "<" in an error text prints as a character instead of
    // starting a tag.
    auto campo = [this](const char* nome) {
        return Q_Inconsistencia.fieldByName(QString::fromLatin1(nome)).asString().toHtmlEscaped();
    };
    QString linhas;
    auto& consulta = Q_Inconsistencia;
    // The loop below moves the query to its end, so the current position is kept to be restored.
    const int atual = consulta.recNo();
    for (consulta.first(); !consulta.eof(); consulta.next()) {
        // The line breaks become <br/> after the escaping, which would otherwise turn the tags
        // into visible text. Passing all the values in one arg() call keeps a "%1" inside a
        // description from being replaced.
        linhas += QStringLiteral("<tr valign=top><td align=right>%1</td><td>%2</td><td align=right>%3</td>"
                                 "<td>%4</td><td>%5</td><td>%6</td></tr>")
                      .arg(campo("CODIGO_EMPRESA"), campo("DATA"), campo("CHAVE"), campo("ESPECIE"),
                          campo("DOCUMENTO"), campo("DESCRICAO_ERRO").replace(QLatin1Char('\n'), "<br/>"));
    }
    // Returns to the row that was current: from the first row, position 3 takes two next() calls,
    // and position 1 takes none.
    consulta.first();
    for (int i = 1; i < atual; ++i)
        consulta.next();
    return QStringLiteral(
        "<h3 align=center>Relação Inconsistências Contabilização</h3>"
        "<p>Empresa: %1<br/>Período: %2</p>"
        "<table width=100% cellspacing=0 cellpadding=2 border=1><tr><th>Empresa</th><th>Data</th>"
        "<th>Chave</th><th>Espécie</th><th>Documento</th><th>Descrição</th></tr>%3</table>")
        .arg(sEmpresaContabil.toHtmlEscaped(), sPeriodoContabil.toHtmlEscaped(), linhas);
}

QString TF_ProcessarContabilizacaoInconsistencia::rodape(int pagina, const QDateTime& emissao)
{
    return QStringLiteral("Produção Automática    Emissão: %1    Pag.: %2")
        .arg(platform::Format::instance().dateTimeToStr(emissao))
        .arg(pagina);
}

void TF_ProcessarContabilizacaoInconsistencia::imprimeRelatorio(QPrinter* impressora)
{
    // Paper and margins are set before painting, because the text is broken into pages to fit
    // them. The margins are a quarter inch, with three quarters at the bottom.
    impressora->setPageSize(QPageSize(QPageSize::A4));
    impressora->setPageMargins(QMarginsF(6.35, 6.35, 6.35, 19.05), QPageLayout::Millimeter);
    // Taken once, so each page's footer shows the same time however long the painting lasts.
    const QDateTime emissao = QDateTime::currentDateTime();
    imprimePaginado(impressora, Relatorio(), [&emissao](int pagina, int) { return rodape(pagina, emissao); });
}

// On the process's current printer, as every print of the station, not the system default.
void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick()
{
    QPrinter impressora(QPrinter::HighResolution);
    const QString atual = platform::Printers::current();
    // With no current name, QPrinter keeps its own default printer. Printing starts without a
    // print dialog.
    if (!atual.isEmpty())
        impressora.setPrinterName(atual);
    imprimeRelatorio(&impressora);
}
