#include "labels/ExcluiLoteNaoImpresso.h"
#include "platform/db/Transaction.h"
#include "data/ErrosEstacao.h"
#include "station/CamposQuery.h"
#include "station/OrdemTravas.h"
#include "station/TProcessamentoCaixa.h"

using platform::db::Query;
using namespace camposquery;

namespace
{

// The pre-label fields the lot separation overwrites, named as its update binds them.
const char* const kCamposPreEtiqueta[] = { "peso_liquido", "tara", "pecas", "id_lote_separacao", "data_criacao",
    "sequencia_etiqueta", "amostra", "amostra_automatica", "user_separacao_amostra", "data_separacao_amostra",
    "ultima_etiqueta_lote", "id_tabela_pcp" };

qint64 executa(const QString& sql, const QVariantMap& parametros)
{
    Query q;
    q.setSql(sql);
    for (auto it = parametros.cbegin(); it != parametros.cend(); ++it)
        q.paramByName(it.key()).setValue(it.value());
    return q.execSql();
}

} // namespace

void TProcessamentoCaixa::GuardaPreEtiqueta(const Query& q)
{
    escritas_.preEtiqueta.clear();
    for (const char* campo : kCamposPreEtiqueta)
        escritas_.preEtiqueta.insert(QLatin1String(campo), q.fieldByName(QLatin1String(campo)).value());
}

// The box's record becomes its error record and everything else it did is taken back in one
// unit, the lot entry filed as not printed as the label run files its own. Should that fail too,
// the box is still answered as rejected: it has no label, whatever the records say.
void TProcessamentoCaixa::DesfazCaixa(const QString& mensagem)
{
    // The operator's messages break their lines; the record and the controller's answer are one line.
    const QString motivo = mensagem.simplified();
    const QString erro = errosestacao::ERROR_9992 + QStringLiteral(" - ") + motivo;
    if (monitora)
        monitora(QStringLiteral("Etiqueta não impressa, caixa desfeita: ") + motivo);
    // Written before the take-back commits: a station dying before the "400" goes out answers the
    // box sent again with this record and error, not by working it a second time. Not taken back
    // then, the box is still found accepted first.
    caixa.vERRO = erro;
    try {
        GuardaEmCurso(TCaixaEmCurso::Etapa::Rejeitando, escritas_.registro);
    } catch (const std::exception& e) {
        if (monitora)
            monitora(QStringLiteral("ERRO: ") + QString::fromUtf8(e.what()));
    }
    try {
        ComReconexao([&] { DesfazEscritas(erro, motivo); });
    } catch (const std::exception& e) {
        if (monitora)
            monitora(QStringLiteral("ERRO: caixa sem etiqueta não desfeita (lote de entrada %1): %2")
                         .arg(escritas_.idLoteEntrada)
                         .arg(QString::fromUtf8(e.what())));
    }
    caixa.vERRO = erro;
    caixa.vIdLoteEntrada = 0;
    registroRejeicao = escritas_.registro;
}

// In the order every unit takes its rows (OrdemTravas), on the rows as they stand once taken:
// other stations' boxes meanwhile stay as they are, and what the box changed of shared rows is
// worked out again by the rules, never written back as the box found it.
void TProcessamentoCaixa::DesfazEscritas(const QString& erro, const QString& motivo)
{
    const EscritasDaCaixa& e = escritas_;
    platform::db::Transaction unidade;
    Query q;
    q.setSql(QStringLiteral("select pa.id_lote_entrada, le.id_item_tabela_pcp, l.sequencial_produto, l.data_lote\n"
                            "  from kavro_pcp.producao_automatica pa\n"
                            "  left join kavro_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada\n"
                            "  left join kavro_pcp.lote_separacao l on l.id_lote_separacao = :lote\n"
                            " where pa.id_producao_automatica = :id"));
    q.paramByName(QStringLiteral("lote")).setAsFloat(e.idLote);
    q.paramByName(QStringLiteral("id")).setAsFloat(e.registro);
    q.open();
    // A record that names no lot entry any more was taken back already: by this unit, committed
    // before its session was lost and tried again. Done twice, the lot's weight would drop twice.
    if (nulo(q, "id_lote_entrada")) {
        unidade.commit();
        return;
    }
    const double idPreEtiqueta = caixa.FNumeroCaixa.toDouble();
    bool loteRemovido = false;
    if (e.idLote != 0 && !nulo(q, "data_lote")) {
        const QDate dia = q.fieldByName(QStringLiteral("data_lote")).asDateTime().date();
        Query trava;
        OrdemTravas::PreparaLoteDoDia(trava, numero(q, "sequencial_produto"), dia);
        trava.open();
        loteRemovido = DesfazLote(idPreEtiqueta, numero(q, "sequencial_produto"), dia);
    }
    if (e.preEtiquetaAlterada) {
        // The box's own row: it gets back what the box found in it.
        QVariantMap antes = e.preEtiqueta;
        antes.insert(QStringLiteral("id_pre_etiqueta"), idPreEtiqueta);
        executa(Q_AlteraPreEtiqueta.sql().join(QLatin1Char('\n')), antes);
    }
    const auto excluiLoteEntrada = [&] { ExcluiLoteNaoImpresso(QStringLiteral("Data_Base"), e.idLoteEntrada, motivo); };
    if (nulo(q, "id_item_tabela_pcp"))
        excluiLoteEntrada();
    else
        DesfazItem(numero(q, "id_item_tabela_pcp"), excluiLoteEntrada);
    executa(QStringLiteral("update kavro_pcp.producao_automatica set mensagem_erro = :erro, id_lote_entrada = null\n"
                           " where id_producao_automatica = :id"),
        { { QStringLiteral("erro"), erro }, { QStringLiteral("id"), e.registro } });
    unidade.commit();
    if (loteRemovido)
        EsqueceLoteSorteado(e.idLote);
}

// The box's lot without the box: its weight is what its other pre-labels hold; a lot no box holds
// any more is no lot and goes (the day's next lot then takes its sequence); the lot the box closed
// is open again if it would still take boxes: still the product's day's current lot, below its
// limit and not stopped. Whether it was open before the box is the box's own knowledge: a lot
// closed by its own last box, or by another station, stays closed. True when the lot went.
bool TProcessamentoCaixa::DesfazLote(double idPreEtiqueta, double produto, const QDate& dia)
{
    const EscritasDaCaixa& e = escritas_;
    const QString outras = QStringLiteral(
        "from kavro_pcp.pre_etiqueta pe where pe.id_lote_separacao = :lote and pe.id_pre_etiqueta <> :propria");
    const QVariantMap lote { { QStringLiteral("lote"), e.idLote }, { QStringLiteral("propria"), idPreEtiqueta } };
    executa(QStringLiteral("update kavro_pcp.lote_separacao\n"
                           "   set peso_produzido = (select COALESCE(sum(pe.peso_liquido), 0) %1)\n"
                           " where id_lote_separacao = :lote")
                .arg(outras),
        lote);
    const bool removido = executa(QStringLiteral("delete from kavro_pcp.lote_separacao\n"
                                                 " where id_lote_separacao = :lote and not exists (select 1 %1)")
                                      .arg(outras),
                              lote)
        > 0;
    if (e.loteFechado == 0)
        return removido;
    QVariantMap fechado = lote;
    fechado.insert(QStringLiteral("lote"), e.loteFechado);
    fechado.insert(QStringLiteral("produto"), produto);
    fechado.insert(QStringLiteral("dia"), QDateTime(dia, QTime(0, 0)));
    fechado.insert(QStringLiteral("seguinte"), QDateTime(dia.addDays(1), QTime(0, 0)));
    fechado.insert(QStringLiteral("desde"), agora().addSecs(-qint64(e.tempoParadaLote * 86400)));
    executa(QStringLiteral(
                "update kavro_pcp.lote_separacao set situacao = 'A'\n"
                " where id_lote_separacao = :lote and situacao = 'F'\n"
                "   and COALESCE(peso_produzido, 0) < peso_limite_lote\n"
                "   and id_lote_separacao = (select max(l2.id_lote_separacao) from kavro_pcp.lote_separacao l2\n"
                "                             where l2.data_lote >= :dia and l2.data_lote < :seguinte\n"
                "                               and l2.sequencial_produto = :produto)\n"
                "   and (select max(pe.data_criacao) %1) >= :desde")
                .arg(outras),
        fechado);
    return removido;
}

// The item without the box's lot entry. Closed while the box counted and no longer complete
// without it, it is open again, whoever's box closed it; complete still (other stations' boxes
// meanwhile), or closed by hand below its quantity, it stays as it is.
void TProcessamentoCaixa::DesfazItem(double idItem, const std::function<void()>& excluiLoteEntrada)
{
    OrdemTravas::Item(idItem);
    Query q;
    q.setSql(QStringLiteral("select case when %1 then 1 else 0 end as completo\n"
                            "  from kavro_pcp.item_tabela_pcp where id_item_tabela_pcp = :item")
                 .arg(CondicaoItemCompleto()));
    q.paramByName(QStringLiteral("item")).setAsFloat(idItem);
    q.open();
    const bool completo = numero(q, "completo") == 1;
    excluiLoteEntrada();
    if (!completo)
        return;
    // The box knows what it found in the item it closed itself; else the item was open.
    const QVariant situacao = escritas_.itemFechado == idItem && !escritas_.situacaoItem.isNull()
        ? escritas_.situacaoItem
        : QVariant(QStringLiteral("A"));
    executa(QStringLiteral("update kavro_pcp.item_tabela_pcp set situacao = :situacao\n"
                           " where id_item_tabela_pcp = :item and situacao = 'C' and not (%1)")
                .arg(CondicaoItemCompleto()),
        { { QStringLiteral("situacao"), situacao }, { QStringLiteral("item"), idItem } });
}
