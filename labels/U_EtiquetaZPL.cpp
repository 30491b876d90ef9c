/*
 * Fills label templates from query rows, sends the finished text to a printer and reads the weight
 * balance of a traced receipt item. The port name decides the route: the generic name goes to the
 * spooler, other names to the printer port. Both routes log the technical detail of a failure and
 * raise ErroEtiqueta with a message for the operator. The spooler route also changes the current
 * printer, which outlasts the call.
 */
#include "labels/U_EtiquetaZPL.h"

#include "data/U_KAVRO.h"
#include "labels/ErroEtiqueta.h"
#include "labels/LogEtiqueta.h"
#include "labels/MensagemSpooler.h"
#include "labels/TextoAnsi.h"
#include "platform/PrinterPort.h"
#include "platform/Printers.h"
#include "platform/Spooler.h"
#include "platform/Text.h"
#include "platform/db/Query.h"

using platform::db::Column;
using platform::db::Field;

QString DecodificaUnicode(const QString& hex)
{
    // The digits as the system's 8-bit code page holds them, as the decoder reads them.
    return HexParaTexto(QString::fromLatin1(ParaAnsi(hex)));
}

namespace
{

// The marker must occur in its exact case before anything is replaced; then every spelling of it
// goes. A text with the markers NOME and nome has both filled for column NOME, while a text with
// nome alone is left as it is.
void substitui(QString& texto, const QString& marcador, const QString& valor)
{
    if (texto.contains(marcador, Qt::CaseSensitive))
        texto.replace(marcador, valor, Qt::CaseInsensitive);
}

} // namespace

QString PreencheModeloEtiqueta(
    const QString& modelo, const QVector<Column>& colunas, const QVector<QVariant>& linha)
{
    QString texto = modelo;
    // The shorter list ends the loop, so a row with fewer values than columns leaves the later
    // placeholders standing. Column order matters: a value that contains the marker of a later
    // column is expanded in its turn.
    for (int i = 0; i < colunas.size() && i < linha.size(); ++i) {
        const Field campo(colunas[i], linha[i]);
        const QString nome = colunas[i].textName;
        substitui(texto, QStringLiteral("<<") + nome + QStringLiteral(">>"), campo.asString());
        const QString unicode = QStringLiteral("<<UNICODE ") + nome + QStringLiteral(">>");
        // Tested before decoding, so that columns of ordinary text are not run through the
        // hexadecimal decoder.
        if (texto.contains(unicode, Qt::CaseSensitive))
            substitui(texto, unicode, DecodificaUnicode(campo.asString()));
    }
    return texto;
}

void EnviaDadosImpressora(const QString& dados, const QString& porta, const platform::PrintRun& impressao)
{
    if (platform::Trim(dados).isEmpty())
        return;
    if (porta.toUpper() == QLatin1String("GENERIC")) {
        // No CR LF is added on this route: the spooler job holds the bytes of the text alone.
        EnviaImpressoraSpooler(QStringLiteral("Generic"), dados, impressao);
        return;
    }
    try {
        platform::PrinterPort::send(
            porta, porta == QLatin1String("TSPRN"), dados.toUtf8() + "\r\n", impressao);
    } catch (const platform::PrinterPort::Error& e) {
        // The port's own error text goes to the log; the operator's message names just the port.
        qCWarning(lcEtiqueta) << "port" << porta << "failed:" << e.what();
        throw ErroEtiqueta(
            QStringLiteral("Problemas ao abrir conexão com a porta %1 da impressora !").arg(porta));
    }
}

void EnviaImpressoraSpooler(
    const QString& fragmentoNome, const QString& dados, const platform::PrintRun& impressao)
{
    // The selection must come first, because the job goes to whatever current() names afterwards.
    platform::Printers::selectContaining(fragmentoNome);
    const QString impressora = platform::Printers::current();
    const platform::Spooler::Result r = platform::Spooler::printRaw(impressora, dados.toUtf8(), impressao);
    if (r.ok())
        return;
    qCWarning(lcEtiqueta) << "spooler job on" << impressora << "failed at step" << int(r.failedAt) << ":"
                          << r.message;
    throw ErroEtiqueta(MensagemSpooler(r));
}

void CarregaRastreioOrigem(TRastreioOrigem& rastreio, double idRastreioOrigem)
{
    platform::db::Query q(QStringLiteral("Data_Base"));
    // A lot's weight counts on one side at most: as received when it has id_item_recepcao_produto,
    // as produced when it lacks that but has id_tabela_pcp and no id_item_lote_devolucao. The
    // inner joins mean that an item without lots yields no row.
    q.setSql(QStringLiteral(
        "SELECT i.id_recepcao_item_rastreado, r.id_recepcao_produto AS id_ordemRecebimento, "
        "r.data_recepcao,\n"
        "       pr.codigo_unidade_medida,\n"
        "       SUM(CASE WHEN l.id_item_recepcao_produto IS NOT NULL THEN l.peso ELSE 0 END) AS "
        "Recepcionado,\n"
        "       SUM(CASE WHEN l.id_item_recepcao_produto IS NULL AND l.id_tabela_pcp IS NOT NULL\n"
        "                 AND l.id_item_lote_devolucao IS NULL THEN l.peso ELSE 0 END) AS Produzido\n"
        "FROM kavro_pcp.recepcao_item_rastreado i\n"
        "JOIN kavro_ven.recepcao_produto r ON r.id_recepcao_produto = i.id_recepcao_produto\n"
        "JOIN kavro_ven.produto pr ON pr.sequencial_produto = i.sequencial_produto\n"
        "JOIN kavro_pcp.lote_entrada l ON l.id_rastreio_origem = i.id_recepcao_item_rastreado\n"
        "WHERE COALESCE(i.ignorar_recepcao, 0) = 0\n"
        "  AND i.id_recepcao_item_rastreado = :id_recepcao_item_rastreado\n"
        "GROUP BY i.id_recepcao_item_rastreado, r.id_recepcao_produto, r.data_recepcao, "
        "pr.codigo_unidade_medida"));
    q.paramByName(QStringLiteral("id_recepcao_item_rastreado")).setAsFloat(idRastreioOrigem);
    q.open();
    // Reset after the query has opened: an exception from open() leaves the caller's values as
    // they were, while an empty result hands back zeros.
    rastreio = TRastreioOrigem {};
    if (q.isEmpty())
        return;
    rastreio.idOrdemRecebimento = q.fieldByName(QStringLiteral("id_ordemRecebimento")).asFloat();
    rastreio.idRastreioOrigem = q.fieldByName(QStringLiteral("id_recepcao_item_rastreado")).asFloat();
    rastreio.dataRecebimento = q.fieldByName(QStringLiteral("data_recepcao")).asDateTime();
    rastreio.pesoRecepcionado = q.fieldByName(QStringLiteral("Recepcionado")).asFloat();
    rastreio.pesoProduzido = q.fieldByName(QStringLiteral("Produzido")).asFloat();
    // Goes negative when more was produced than received: 100 received and 120 produced give -20.
    rastreio.saldoProduzir = rastreio.pesoRecepcionado - rastreio.pesoProduzido;
    rastreio.unidadeMedida = q.fieldByName(QStringLiteral("codigo_unidade_medida")).asString();
}
