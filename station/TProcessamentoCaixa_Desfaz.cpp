#include "labels/ExcluiLoteNaoImpresso.h"
#include "platform/db/Transaction.h"
#include "data/ErrosEstacao.h"
#include "station/TProcessamentoCaixa.h"

using platform::db::Query;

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

// The box's record becomes its error record and everything else it wrote is taken back in one
// unit, the lot entry filed as not printed as the label run files its own. Should that fail too,
// the box is still answered as rejected: it has no label, whatever the records say.
void TProcessamentoCaixa::DesfazCaixa(const QString& mensagem)
{
    // The operator's messages break their lines; the record and the controller's answer are one line.
    const QString motivo = mensagem.simplified();
    const QString erro = errosestacao::ERROR_9992 + QStringLiteral(" - ") + motivo;
    if (monitora)
        monitora(QStringLiteral("Etiqueta não impressa, caixa desfeita: ") + motivo);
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

void TProcessamentoCaixa::DesfazEscritas(const QString& erro, const QString& motivo)
{
    const EscritasDaCaixa& e = escritas_;
    platform::db::Transaction unidade;
    // A record that names no lot entry any more was taken back already: by this unit, committed
    // before its session was lost and tried again. Done twice, the lot's weight would drop twice.
    if (executa(QStringLiteral("update kavro_pcp.producao_automatica set mensagem_erro = :erro, id_lote_entrada = null\n"
                               " where id_producao_automatica = :id and id_lote_entrada is not null"),
            { { QStringLiteral("erro"), erro }, { QStringLiteral("id"), e.registro } })
        == 0) {
        unidade.commit();
        return;
    }
    ExcluiLoteNaoImpresso(QStringLiteral("Data_Base"), e.idLoteEntrada, motivo);
    if (e.itemFechado != 0)
        executa(QStringLiteral("update kavro_pcp.item_tabela_pcp set situacao = :situacao\n"
                               " where id_item_tabela_pcp = :item and situacao = 'C'"),
            { { QStringLiteral("situacao"), e.situacaoItem }, { QStringLiteral("item"), e.itemFechado } });
    if (e.idLote != 0)
        // Taken off by the server: boxes of other sessions meanwhile stay counted.
        executa(QStringLiteral("update kavro_pcp.lote_separacao\n"
                               "   set peso_produzido = COALESCE(peso_produzido, 0) - :peso, situacao = :situacao\n"
                               " where id_lote_separacao = :lote"),
            { { QStringLiteral("peso"), e.pesoLote }, { QStringLiteral("situacao"), e.situacaoLote },
                { QStringLiteral("lote"), e.idLote } });
    if (e.preEtiquetaAlterada) {
        QVariantMap antes = e.preEtiqueta;
        antes.insert(QStringLiteral("id_pre_etiqueta"), caixa.FNumeroCaixa.toDouble());
        executa(Q_AlteraPreEtiqueta.sql().join(QLatin1Char('\n')), antes);
    }
    unidade.commit();
}
