/*
 * Records a produced box in the database and undoes that record when a later step fails.
 * InsereLoteEntrada writes the lot entry with its follow-ups in one transaction and stores the new
 * id in etiqueta.idLoteEntradaGerado, which GravaLoteAbate and CancelaLoteEntrada then rely on, so
 * it has to run before them. GravaLoteAbate adds the pieces per slaughter lot and OcupaPrateleira
 * gives the box a shelf position. When one of these fails it calls CancelaLoteEntrada, which
 * reverses the work according to the flags in etiqueta. MarcaRegistroAbateImpresso separately
 * flags slaughter records as printed.
 */
#include "data/U_KAVRO.h"
#include "labels/ExcluiLoteNaoImpresso.h"
#include "labels/LogEtiqueta.h"
#include "labels/TGeraEtiquetaTesteira.h"
#include "platform/Format.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

using platform::db::Param;
using platform::db::Query;
using platform::db::Transaction;

namespace
{

const QString kMensagemFalha = QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r");

// Ids where 0 means "none".
void idOuNulo(Param& p, double valor)
{
    // Zero is stored as NULL, so the column does not appear to point at a record numbered 0.
    if (valor == 0)
        p.clear();
    else
        p.setAsFloat(valor);
}

void idOuNulo(Param& p, const QVariant& valor)
{
    // Text that is not a number converts to 0 and is therefore cleared as well.
    if (valor.isNull() || valor.toDouble() == 0)
        p.clear();
    else
        p.setAsFloat(valor.toDouble());
}

// Unlike idOuNulo, this keeps a zero as a real value; only a null variant clears the parameter.
void numeroOuNulo(Param& p, const QVariant& valor)
{
    if (valor.isNull())
        p.clear();
    else
        p.setAsFloat(valor.toDouble());
}

// Date-time variants are stored as their day.
void diaOuNulo(Param& p, const QVariant& valor)
{
    p.setAsDate(valor.isNull() ? QDate() : valor.toDateTime().date());
}

// Suits statements without parameters, since there is no chance to bind one between setting the
// SQL and opening it.
void sqlSelect(Query& q, const QString& sql)
{
    q.setSql(sql);
    q.open();
}

// Sends COMMIT as a plain statement on the given connection, for work done without a Transaction
// object.
void confirma(const QString& alias)
{
    Query q(alias);
    q.setSql(QStringLiteral("COMMIT"));
    q.execSql();
}

} // namespace

void TGeraEtiquetaTesteira::InsereLoteEntrada()
{
    // A label that did not pass validation writes nothing, and the caller gets no signal of it.
    if (!validouEtq)
        return;
    try {
        // The lot entry and its follow-ups commit together: a failure leaves none of them.
        Transaction unidade(dataBaseNameThread);
        // The id is drawn before any write because the row, the internal labels and the automatic
        // production all carry it. Keeping it in etiqueta also lets the cancel routine find the
        // lot after a failure.
        const double id = ProximoSequencial(QStringLiteral("kavro_pcp.sq_lote_entrada"));
        etiqueta.idLoteEntradaGerado = id;
        GravaLinhaLoteEntrada(id);
        // Runs for a box made from an earlier one, whose id is in idLoteAnteriorRep; that earlier
        // lot is the one changed, not the new row.
        if (etiqueta.reprocessamento == 1)
            ReprocessaLoteAnterior();
        VinculaEtiquetasInternas(id);
        if (etiqueta.geraProducaoAutomatica)
            InsereProducaoAutomatica(id);
        unidade.commit();
    } catch (const std::exception& e) {
        // The transaction object has already been destroyed when this handler runs, so
        // CancelaLoteEntrada starts its own. The prefix in the reason tells which step failed: 05
        // here, 06 for slaughter lots, 01 for shelves.
        const QString erro = QString::fromUtf8(e.what());
        MostraMensagem(kMensagemFalha + erro, 12, true);
        CancelaLoteEntrada(QStringLiteral("05-") + erro);
        throw FimDoProcesso {};
    }
}

// Inserts the row and leaves the commit to the caller's transaction. A new column needs three
// matching changes: the column list, the VALUES list and a bind below.
void TGeraEtiquetaTesteira::GravaLinhaLoteEntrada(double id)
{
    const TEtiqueta& e = etiqueta;
    Query q(dataBaseNameThread);
    q.setSql(QStringLiteral(
        "INSERT INTO kavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, "
        "sequencial_produto,\n"
        "  peso, tipo_movimento, especie_movimento, id_parametro_lote, data_validade, quantidade, "
        "tipo_embalagem,\n"
        "  tara_total, reimpressao, producao, reprocessamento, tara_embalagem, tara_caixa, id_tabela_pcp,\n"
        "  id_idioma, id_item_tabela_pcp, data_impressa, data_abate, id_lote_anterior, data_congelamento, "
        "sexo,\n"
        "  codigo_sif, id_local_producao, id_linha_producao, id_ordem_venda, id_pallet, nome_terminal,\n"
        "  peso_padrao_real, id_processo, agruparprocesso, utiliza_processo_producao, qtde_vara,\n"
        "  id_recipiente_industrial, tara_total_vara, peso_recipiente, id_recepcao_origem, "
        "id_rastreio_origem)\n"
        "VALUES (:id_lote_entrada, :numero_caixa, :data_producao, :sequencial_produto,\n"
        "  :peso, :tipo_movimento, :especie_movimento, :id_parametro_lote, :data_validade, :quantidade,\n"
        "  :tipo_embalagem, :tara_total, :reimpressao, :producao, :reprocessamento, :tara_embalagem, "
        ":tara_caixa,\n"
        "  :id_tabela_pcp, :id_idioma, :id_item_tabela_pcp, :data_impressa, :data_abate, :id_lote_anterior,\n"
        "  :data_congelamento, :sexo, :codigo_sif, :id_local_producao, :id_linha_producao, :id_ordem_venda,\n"
        "  :id_pallet, :nome_terminal, :peso_padrao_real, :id_processo, :agruparprocesso,\n"
        "  :utiliza_processo_producao, :qtde_vara, :id_recipiente_industrial, :tara_total_vara, "
        ":peso_recipiente,\n"
        "  :id_recepcao_origem, :id_rastreio_origem)"));
    // Shortens the binds; it returns a reference into q, so the SQL must not be replaced while
    // such a reference is in use.
    auto p = [&q](const char* nome) -> Param& { return q.paramByName(QLatin1String(nome)); };
    p("id_lote_entrada").setAsFloat(id);
    p("numero_caixa").setAsString(e.numeroCaixa);
    // Only the day is stored; the time of production is cut off here, though
    // InsereProducaoAutomatica binds the same field with its time.
    p("data_producao").setAsDate(e.dataProducao.date());
    p("sequencial_produto").setAsFloat(e.sequencialProduto);
    p("peso").setAsFloat(e.pesoLiquido);
    p("tipo_movimento").setAsFloat(e.tipoMovimento);
    p("especie_movimento").setAsString(e.especieMovimento);
    p("id_parametro_lote").setAsFloat(e.idParametroLote);
    p("data_validade").setAsDate(e.dataValidade.date());
    p("quantidade").setAsInteger(e.qtdPC);
    // Packaging type 0 is kept as a value, which is why this does not go through idOuNulo.
    numeroOuNulo(p("tipo_embalagem"), e.tipoEmbalagem);
    p("tara_total").setAsFloat(e.tara);
    p("reimpressao").setAsInteger(e.reimpressao);
    p("producao").setAsInteger(e.producao);
    p("reprocessamento").setAsInteger(e.reprocessamento);
    p("tara_embalagem").setAsFloat(e.taraEmbalagem);
    p("tara_caixa").setAsFloat(e.taraCaixa);
    // Variants bound with setValue are handed over as they are, with no zero check, unlike the ids
    // bound through idOuNulo further down.
    p("id_tabela_pcp").setValue(e.idTabelaPcp);
    p("id_idioma").setValue(e.idIdioma);
    p("id_item_tabela_pcp").setValue(e.idItemTabelaPcp);
    p("data_impressa").setAsDate(e.dataImpressa.date());
    diaOuNulo(p("data_abate"), e.dataAbate);
    p("id_lote_anterior").setValue(e.idLoteAnteriorRep);
    diaOuNulo(p("data_congelamento"), e.dataCongelamento);
    p("sexo").setAsString(e.sexo.toString());
    p("codigo_sif").setAsString(e.codigoSif);
    p("id_local_producao").setValue(e.idLocalProducao);
    p("id_linha_producao").setAsFloat(e.idLinhaProducao);
    p("id_ordem_venda").setValue(e.idOrdemVenda);
    p("id_pallet").setValue(e.idPallet);
    p("nome_terminal").setAsString(e.nomeTerminal);
    // This is a weight and not an id, but 0 is likewise stored as NULL.
    idOuNulo(p("peso_padrao_real"), e.pesoPadraoReal);
    idOuNulo(p("id_processo"), e.idProcesso);
    p("agruparprocesso").setAsString(e.agruparProcesso);
    p("utiliza_processo_producao").setAsInteger(e.utilizaProcessoProducao ? 1 : 0);
    p("qtde_vara").setAsFloat(e.qtdeVara);
    idOuNulo(p("id_recipiente_industrial"), e.idRecipienteIndustrial);
    p("tara_total_vara").setAsFloat(e.taraTotalVara);
    p("peso_recipiente").setAsFloat(e.pesoRecipiente);
    idOuNulo(p("id_recepcao_origem"), e.idRecepcaoOrigem);
    idOuNulo(p("id_rastreio_origem"), e.idRastreioOrigem);
    q.execSql();
}

// The reprocessed box leaves stock: it is cancelled and its movement enters the lot account.
void TGeraEtiquetaTesteira::ReprocessaLoteAnterior()
{
    // The row is read first because its values feed the account movement below. The warehouse is
    // the lot's own, or the material's when the lot has none. The inner join on the product means
    // a lot without a product record returns no row.
    Query q(dataBaseNameThread);
    q.setSql(QStringLiteral(
        "SELECT l.id_lote_entrada, l.sequencial_produto, COALESCE(l.codigo_almoxarifado, "
        "m.codigo_almoxarifado)\n"
        "         AS codigo_almoxarifado, l.numero_caixa, l.data_producao, l.peso, l.tipo_movimento,\n"
        "       l.especie_movimento\n"
        "  FROM kavro_pcp.lote_entrada l\n"
        "  JOIN kavro_ven.produto p ON p.sequencial_produto = l.sequencial_produto\n"
        "  LEFT JOIN kavro_mat.material m ON m.codigo_material = p.codigo_material\n"
        " WHERE l.id_lote_entrada = :id"));
    q.paramByName(QStringLiteral("id")).setValue(etiqueta.idLoteAnteriorRep);
    q.open();
    // With no earlier lot found, neither the cancellation nor the movement takes place, and the
    // new entry still goes ahead.
    if (q.isEmpty())
        return;
    Query u(dataBaseNameThread);
    u.setSql(QStringLiteral(
        "UPDATE kavro_pcp.lote_entrada SET reprocessamento = 1, cancelado = 1 WHERE id_lote_entrada = :id"));
    u.paramByName(QStringLiteral("id")).setValue(etiqueta.idLoteAnteriorRep);
    u.execSql();

    // The movement is created by a database function, so opening this SELECT is what performs the
    // write; the id it returns is not read. The parameter :id stands in two places of the call and
    // is bound once by name.
    Query c(dataBaseNameThread);
    c.setSql(QStringLiteral(
        "SELECT incluir_conta_corrente_lote(:id, NULL, NULL, NULL, NULL, NULL, :produto, :almoxarifado, "
        ":caixa,\n"
        "       :data_producao, :peso, :id, :tipo_movimento, :especie_movimento, NULL, 'S', 0) AS id"));
    // Reads from q, which therefore has to stay open on its row until the binds are done.
    auto campo = [&q](const char* nome) { return q.fieldByName(QLatin1String(nome)).value(); };
    c.paramByName(QStringLiteral("id")).setValue(campo("id_lote_entrada"));
    c.paramByName(QStringLiteral("produto")).setValue(campo("sequencial_produto"));
    c.paramByName(QStringLiteral("almoxarifado")).setValue(campo("codigo_almoxarifado"));
    c.paramByName(QStringLiteral("caixa")).setValue(campo("numero_caixa"));
    c.paramByName(QStringLiteral("data_producao"))
        .setAsDateTime(q.fieldByName(QStringLiteral("data_producao")).asDateTime());
    c.paramByName(QStringLiteral("peso")).setValue(campo("peso"));
    c.paramByName(QStringLiteral("tipo_movimento")).setValue(campo("tipo_movimento"));
    c.paramByName(QStringLiteral("especie_movimento")).setValue(campo("especie_movimento"));
    c.open();
}

void TGeraEtiquetaTesteira::VinculaEtiquetasInternas(double id)
{
    // A missing or closed query means the box has no internal labels to link.
    Query* internas = etiqueta.Q_EtiquetaInterna;
    if (!internas || !internas->active())
        return;
    Query u(dataBaseNameThread);
    u.setSql(QStringLiteral("UPDATE kavro_pcp.etiqueta_interna SET id_lote_entrada = :id_lote_entrada\n"
                            " WHERE id_etiqueta_interna = :id_etiqueta_interna"));
    // The lot id is the same for all rows, so it is bound once; the loop changes only the internal
    // label's id.
    u.paramByName(QStringLiteral("id_lote_entrada")).setAsFloat(id);
    for (internas->first(); !internas->eof(); internas->next()) {
        u.paramByName(QStringLiteral("id_etiqueta_interna"))
            .setValue(internas->fieldByName(QStringLiteral("ID")).value());
        u.execSql();
    }
    // Reopening runs the select again after the updates, so later users of this shared query do
    // not read the rows as fetched before the link.
    internas->close();
    internas->open();
}

void TGeraEtiquetaTesteira::InsereProducaoAutomatica(double id)
{
    Query s(dataBaseNameThread);
    sqlSelect(s, QStringLiteral("SELECT nextval('kavro_pcp.sq_producao_automatica') AS id"));
    // Builds the text reading%pieces%grams. With reading ABC, 5 pieces and 12.5 of net weight it
    // gives ABC%05%12500g. Two digits is a minimum width, so 120 pieces stay 120, and a fractional
    // piece count is cut to a whole number. The arg call works on its own literal, so a percent
    // sign inside the reading is not taken as a placeholder.
    const QString stringPlc = etiqueta.PreEtiquetasLeitura + QLatin1Char('%')
        + QStringLiteral("%1").arg(qint64(etiqueta.PreEtiquetaQtdePecas), 2, 10, QLatin1Char('0'))
        + QLatin1Char('%') + platform::Format::instance().floatToStr(etiqueta.pesoLiquido * 1000)
        + QLatin1Char('g');
    Query q(dataBaseNameThread);
    q.setSql(QStringLiteral(
        "INSERT INTO kavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
        "id_pre_etiqueta,\n"
        "       id_lote_entrada, data_producao, data_criacao, usuario_criacao, string_plc, mensagem_erro,\n"
        "       id_tabela_pcp, origem_automatica)\n"
        "VALUES (:id_producao_automatica, :id_linha_producao, :id_pre_etiqueta, :id_lote_entrada,\n"
        "       :data_producao, sysdate(), db_user(), :string_plc, :mensagem_erro, :id_tabela_pcp, 0)"));
    q.paramByName(QStringLiteral("id_producao_automatica"))
        .setAsFloat(s.fieldByName(QStringLiteral("id")).asFloat());
    q.paramByName(QStringLiteral("id_linha_producao")).setAsFloat(etiqueta.idLinhaProducao);
    q.paramByName(QStringLiteral("id_pre_etiqueta")).setAsFloat(etiqueta.PreEtiquetaID);
    q.paramByName(QStringLiteral("id_lote_entrada")).setAsFloat(id);
    q.paramByName(QStringLiteral("data_producao")).setAsDateTime(etiqueta.dataProducao);
    q.paramByName(QStringLiteral("string_plc")).setAsString(stringPlc);
    // Here mensagem_erro holds a note on where the row came from, although no error occurred.
    q.paramByName(QStringLiteral("mensagem_erro"))
        .setAsString(QStringLiteral("Gerado Lote Entrada (Saída de Produção)"));
    q.paramByName(QStringLiteral("id_tabela_pcp")).setValue(etiqueta.idTabelaPcp);
    q.execSql();
}

// Pieces per slaughter lot go with the run's first lot entry only: the list is spent afterwards.
void TGeraEtiquetaTesteira::GravaLoteAbate()
{
    // Returns at once when the label was not validated or the list was already used by an earlier
    // call.
    if (!validouEtq || !listaLoteAbate_)
        return;
    // Ownership moves to a local variable and the pointer in etiqueta is cleared, so nothing is
    // left pointing at the list once it is destroyed at the end of this call.
    std::unique_ptr<TListaLoteAbate> lista = std::move(listaLoteAbate_);
    etiqueta.listaLoteAbate = nullptr;
    try {
        Query s(dataBaseNameThread);
        // Prepared once and reopened for each entry, as each opening draws a new sequence number.
        s.setSql(QStringLiteral("SELECT nextval('kavro_pcp.sq_lote_entrada_lote_abate') AS id"));
        Query u(dataBaseNameThread);
        u.setSql(
            QStringLiteral("UPDATE kavro_pcp.lote_entrada_lote_abate SET quantidade_peca = "
                           "COALESCE(quantidade_peca, 0) + :qtd\n"
                           " WHERE id_lote_entrada = :id_lote_entrada AND id_lote_abate = :id_lote_abate"));
        Query i(dataBaseNameThread);
        i.setSql(QStringLiteral(
            "INSERT INTO kavro_pcp.lote_entrada_lote_abate (quantidade_peca, id_lote_entrada_lote_abate,\n"
            "       id_lote_entrada, id_lote_abate) VALUES (:qtd, :id, :id_lote_entrada, :id_lote_abate)"));
        // Each entry is an update with an insert as fallback. If the pair of lot entry and
        // slaughter lot already has 3 pieces and the entry brings 2, the row becomes 5; if the
        // pair has no row, one is inserted with 2.
        for (auto& [nome, lote] : *lista) {
            // The number is drawn before it is known whether an insert is needed, so an update
            // that finds its row leaves a gap in the sequence.
            s.close();
            s.open();
            // Both statements share these three parameter names, so they are bound together and
            // cannot drift apart.
            for (Query* q : { &u, &i }) {
                q->paramByName(QStringLiteral("qtd")).setValue(lote->quantidadePeca);
                q->paramByName(QStringLiteral("id_lote_entrada")).setValue(etiqueta.idLoteEntradaGerado);
                q->paramByName(QStringLiteral("id_lote_abate")).setValue(lote->idLoteAbate);
            }
            // The affected-row count decides: zero means the pair does not exist yet.
            if (u.execSql() == 0) {
                i.paramByName(QStringLiteral("id")).setAsFloat(s.fieldByName(QStringLiteral("id")).asFloat());
                i.execSql();
            }
            lote.reset();
        }
    } catch (const std::exception& e) {
        // The remaining entries are dropped before the message and the undo, so a failed list is
        // not tried again.
        lista.reset();
        const QString erro = QString::fromUtf8(e.what());
        MostraMensagem(kMensagemFalha + erro, 12, true);
        // The lot entry was committed earlier by InsereLoteEntrada, so it has to be undone
        // explicitly; no rollback here could reach it.
        CancelaLoteEntrada(QStringLiteral("06-") + erro);
        throw FimDoProcesso {};
    }
}

// The box goes to the next free position of its shelves: the same position across shelves until
// one is full, then each shelf's lowest free one.
bool TGeraEtiquetaTesteira::OcupaPrateleira()
{
    // Chooses the shelves in play: type P takes those assigned to this product, type A those
    // assigned to no product. Another type means shelves are not used, which counts as success.
    // The %1 is filled later with a table alias.
    QString emJogo;
    if (etiqueta.tipoPrateleira == QLatin1String("P"))
        emJogo = QStringLiteral("%1.sequencial_produto = :produto");
    else if (etiqueta.tipoPrateleira == QLatin1String("A"))
        emJogo = QStringLiteral("%1.sequencial_produto IS NULL");
    else
        return true;
    // The same condition is needed in the outer queries and in their subqueries, so the alias is
    // given at each use.
    const auto emJogoDe = [&](const char* alias) { return emJogo.arg(QLatin1String(alias)); };
    // The first placeholder is the alias of the position, the second that of its shelf. It begins
    // with FROM, so each use puts its own select list in front.
    const QString vagas = QStringLiteral(" FROM kavro_pcp.item_prateleira %1 JOIN kavro_pcp.prateleira %2 ON "
                                         "%2.id_prateleira = %1.id_prateleira\n");
    try {
        Query q(dataBaseNameThread);
        // Counts the shelves whose last position, the one with the highest id, is taken. Fullness
        // is judged by that position alone: with positions 11 to 14, the shelf counts as full once
        // 14 is occupied, even if 12 has been freed.
        q.setSql(QStringLiteral("SELECT COUNT(*) AS cheias")
            + vagas.arg(QLatin1String("i"), QLatin1String("p")) + QStringLiteral(" WHERE ") + emJogoDe("p")
            + QStringLiteral(" AND i.id_lote_entrada IS NOT NULL AND i.id_item_prateleira IN (\n"
                             "  SELECT MAX(i2.id_item_prateleira)")
            + vagas.arg(QLatin1String("i2"), QLatin1String("p2")) + QStringLiteral(" WHERE ") + emJogoDe("p2")
            + QStringLiteral(" GROUP BY p2.numero_prateleira)"));
        // The parameter exists only in the type P condition; for type A there is nothing to bind.
        if (q.hasParam(QStringLiteral("produto")))
            q.paramByName(QStringLiteral("produto")).setAsFloat(etiqueta.sequencialProduto);
        q.open();
        const bool algumaCheia = q.fieldByName(QStringLiteral("cheias")).asInteger() > 0;

        QString posicao;
        if (algumaCheia) {
            // The subquery is tied to the shelf of the outer row, so each shelf offers its own
            // lowest free position, and gaps left by removed boxes are filled.
            posicao = QStringLiteral("i.ordem = (SELECT MIN(i2.ordem)")
                + vagas.arg(QLatin1String("i2"), QLatin1String("p2")) + QStringLiteral(" WHERE ")
                + emJogoDe("p2")
                + QStringLiteral(
                    " AND p2.numero_prateleira = p.numero_prateleira AND i2.id_lote_entrada IS NULL)");
        } else {
            // Takes one above the highest occupied order among all shelves in play: if that is 3,
            // position 4 is sought. With all shelves empty, COALESCE makes it position 1.
            posicao = QStringLiteral("i.ordem = (SELECT COALESCE(MAX(i2.ordem), 0) + 1")
                + vagas.arg(QLatin1String("i2"), QLatin1String("p2")) + QStringLiteral(" WHERE ")
                + emJogoDe("p2") + QStringLiteral(" AND i2.id_lote_entrada IS NOT NULL)");
        }
        // The lot is found by box number, and MAX picks the newest entry when the number occurs
        // more than once. Among matching positions the first by corridor, shelf and position id
        // wins. If none matches, the inner select is null and no row changes.
        Query u(dataBaseNameThread);
        u.setSql(QStringLiteral("UPDATE kavro_pcp.item_prateleira SET id_lote_entrada =\n"
                                "  (SELECT MAX(l.id_lote_entrada) FROM kavro_pcp.lote_entrada l WHERE "
                                "l.numero_caixa = :caixa)\n"
                                " WHERE id_item_prateleira = (SELECT i.id_item_prateleira")
            + vagas.arg(QLatin1String("i"), QLatin1String("p")) + QStringLiteral(" WHERE ") + emJogoDe("p")
            + QStringLiteral(" AND i.id_lote_entrada IS NULL AND ") + posicao
            + QStringLiteral("\n ORDER BY p.corredor, p.numero_prateleira, i.id_item_prateleira LIMIT 1)"));
        if (u.hasParam(QStringLiteral("produto")))
            u.paramByName(QStringLiteral("produto")).setAsFloat(etiqueta.sequencialProduto);
        u.paramByName(QStringLiteral("caixa")).setAsString(etiqueta.numeroCaixa);
        u.execSql();
        // No Transaction object covers the update, so this statement is what makes it permanent.
        confirma(dataBaseNameThread);
        return true;
    } catch (const std::exception& e) {
        // A failure here is reported by the return value, without a message or an exception, after
        // the lot entry has been cancelled.
        CancelaLoteEntrada(QStringLiteral("01-") + QString::fromUtf8(e.what()));
        return false;
    }
}

void TGeraEtiquetaTesteira::CancelaLoteEntrada(const QString& motivo)
{
    // Each flag has its own undo step below; with none of them set there is nothing to reverse and
    // no transaction is opened.
    if (!etiqueta.atualizaPrateleira && !etiqueta.geraLoteEntrada && etiqueta.reprocessamento != 1)
        return;
    // The undo is one unit too: a failure midway leaves the box as it was.
    Transaction unidade(dataBaseNameThread);
    bool desfez = false;
    // The shelf position lets go of the lot id before the lot itself is handed over for removal,
    // so no position is left holding it.
    if (etiqueta.atualizaPrateleira) {
        Query q(dataBaseNameThread);
        q.setSql(QStringLiteral(
            "UPDATE kavro_pcp.item_prateleira SET id_lote_entrada = NULL WHERE id_lote_entrada = :id"));
        q.paramByName(QStringLiteral("id")).setValue(etiqueta.idLoteEntradaGerado);
        q.execSql();
        desfez = true;
    }
    if (etiqueta.geraLoteEntrada) {
        // This is the one step that receives the reason, with its step prefix and error text.
        ExcluiLoteNaoImpresso(dataBaseNameThread, etiqueta.idLoteEntradaGerado, motivo);
        desfez = true;
    }
    // Applies to the earlier lot in idLoteAnteriorRep, not to the one just generated.
    if (etiqueta.reprocessamento == 1) {
        DesfazReprocessamento();
        desfez = true;
    }
    if (desfez)
        unidade.commit();
}

void TGeraEtiquetaTesteira::DesfazReprocessamento()
{
    // Reverses ReprocessaLoteAnterior in two steps, the flags and then the account movement. It
    // does not commit; CancelaLoteEntrada's transaction covers both.
    Query u(dataBaseNameThread);
    u.setSql(QStringLiteral(
        "UPDATE kavro_pcp.lote_entrada SET reprocessamento = 0, cancelado = 0 WHERE id_lote_entrada = :id"));
    u.paramByName(QStringLiteral("id")).setValue(etiqueta.idLoteAnteriorRep);
    u.execSql();

    // The search window is the current day by the server's clock, not the terminal's.
    const QDateTime hoje(DataHoraServidor().date(), QTime(0, 0));
    // Only the newest movement of the lot within today is deleted, so earlier ones stay. When
    // there is none, MAX gives null and nothing is removed.
    Query d(dataBaseNameThread);
    d.setSql(QStringLiteral(
        "DELETE FROM kavro_pcp.conta_corrente_lote WHERE id_conta_corrente_lote =\n"
        "  (SELECT MAX(c.id_conta_corrente_lote) FROM kavro_pcp.conta_corrente_lote c\n"
        "    WHERE c.id_lote_entrada = :id AND c.data_criacao >= :inicio AND c.data_criacao <= :fim)"));
    d.paramByName(QStringLiteral("id")).setValue(etiqueta.idLoteAnteriorRep);
    d.paramByName(QStringLiteral("inicio")).setAsDateTime(hoje);
    // The factor ends the window just short of midnight: 0.99999 of 86400000 ms is about 86399136
    // ms, or 23:59:59.136.
    d.paramByName(QStringLiteral("fim")).setAsDateTime(hoje.addMSecs(qint64(0.99999 * 86400000)));
    d.execSql();
}

void TGeraEtiquetaTesteira::MarcaRegistroAbateImpresso()
{
    // Runs the update with the given assignments and extra condition, and returns how many records
    // it changed, which the second-copy test below depends on. Badges are compared by their first
    // four characters, so printing 12345 also marks 12349 of the same slaughter date and company.
    const auto marca = [this](const QString& set, const QString& condicao) {
        Query q(dataBaseNameThread);
        q.setSql(QStringLiteral("UPDATE kavro_pec.registro_abate SET ") + set
            + QStringLiteral("\n WHERE SUBSTR(cracha, 1, 4) = SUBSTR(CAST(:cracha AS varchar(20)), 1, 4)\n"
                             "   AND data_abate = :data_abate AND codigo_empresa = :codigo_empresa")
            + condicao);
        q.paramByName(QStringLiteral("cracha")).setAsString(etiqueta.cracha);
        diaOuNulo(q.paramByName(QStringLiteral("data_abate")), etiqueta.dataAbate);
        q.paramByName(QStringLiteral("codigo_empresa")).setValue(etiqueta.codigoEmpresa);
        return q.execSql();
    };
    // A second copy marks the records printed before; when none was, it is their first print.
    if (etiqueta.seta2ViaImpressa
        && marca(QStringLiteral("segunda_via = 1, usuario_segunda_via = TRIM(db_user())"),
               QStringLiteral(" AND COALESCE(imprimiu, 0) = 1"))
            > 0)
        return;
    // With no extra condition this also matches records already marked, for which setting the flag
    // again changes nothing.
    marca(QStringLiteral("imprimiu = 1"), QString());
}
