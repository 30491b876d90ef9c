/*
 * Turns each controller message into one box reading, with a database lookup in between. Leitura
 * takes the next message, decodes it, finds its pre-label and then opens the box's line. The steps
 * share the vERRO of the box in work: it is cleared first, and an empty return with it set means a
 * rejected box, not an idle poll.
 */
#include "station/TLigacaoAplipack.h"

#include "data/ErrosEstacao.h"
#include "station/ProtocoloAplipack.h"
#include "station/TAmbienteLeitura.h"
#include "station/TEstadoCaixa.h"

TLigacaoAplipack::TLigacaoAplipack(TAmbienteLeitura& ambiente, std::unique_ptr<TEndpointControlador> endpoint,
    platform::Guarded<QString>& controleValor)
    : TLigacaoControlador(ambiente, std::move(endpoint), controleValor)
{
    Q_Aux.setSql(
        QStringLiteral("select pe.id_pre_etiqueta, pe.id_linha_producao, pe.amostra, pe.data_coleta_amostra\n"
                       "  from kavro_pcp.pre_etiqueta pe\n"
                       " where  pe.id_alfa    = :vIdAlfanumerico"));
}

QString TLigacaoAplipack::Leitura()
{
    TEstadoCaixa& caixa = ambiente_.caixaEmTrabalho();
    caixa.vERRO.clear();
    ambiente_.Monitoragem(QStringLiteral("Inicio GetValue"));
    const auto m = proximaMensagem();
    if (!m)
        return {};
    const QString& texto = m->texto;
    if (m->tipo == TMensagemControlador::Invalida) {
        caixa.vERRO = errosestacao::ERROR_0019 + QStringLiteral(": ") + texto;
        return {};
    }
    ambiente_.Monitoragem(QStringLiteral("Retorno PLC: ") + texto);
    // Stored before decoding, so a text that fails to decode is kept too; an Invalida message has
    // already returned and leaves the previous value.
    controleValor_.set(texto);
    const protocoloaplipack::Caixa mensagem = protocoloaplipack::decodificar(texto);
    caixa.vERRO = mensagem.erro;
    const QString idPreEtiqueta = caixa.vERRO.isEmpty() ? preEtiqueta(mensagem.idAlfa) : QString();
    // Must follow preEtiqueta, which stores the box's vLinhaProducao; vERRO is tested again below,
    // so an error raised while opening also drops the reading.
    if (caixa.vERRO.isEmpty())
        ambiente_.abrirLinhaDaCaixa();
    if (!caixa.vERRO.isEmpty())
        return {};
    return protocoloaplipack::leitura(mensagem, idPreEtiqueta);
}

QString TLigacaoAplipack::preEtiqueta(const QString& idAlfa)
{
    Q_Aux.close();
    Q_Aux.paramByName(QStringLiteral("vIdAlfanumerico")).setAsString(idAlfa);
    Q_Aux.open();
    if (Q_Aux.isEmpty()) {
        ambiente_.caixaEmTrabalho().vERRO = errosestacao::ERROR_0004;
        return {};
    }
    // Only the current row is read: if several rows share the id, the SQL sets no order between
    // them.
    ambiente_.caixaEmTrabalho().vLinhaProducao
        = qint32(Q_Aux.fieldByName(QStringLiteral("id_linha_producao")).asInteger());
    return QString::number(Q_Aux.fieldByName(QStringLiteral("id_pre_etiqueta")).asInteger());
}

QString TLigacaoAplipack::textoAguardando() const
{
    // Any state other than Perdido shows the waiting text.
    if (endpoint_->estado() == TEndpointControlador::Estado::Perdido)
        return QStringLiteral("Controlador Aplipack sem resposta - reconectando...");
    return QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack...");
}
