/*
 * Turns a Torfresma controller's messages into box readings and sends back the answers. Leitura
 * notes the message's connection in conexaoDaLeitura_ and puts a failure in vERRO; Responder
 * answers on that connection, so it belongs after the Leitura of the same box. ResponderAdiada is
 * handed its connection and leaves the noted one alone.
 */
#include "station/TLigacaoTorfresma.h"

#include "data/ErrosEstacao.h"
#include "station/ProtocoloTorfresma.h"
#include "station/TAmbienteLeitura.h"
#include "station/TEstadoCaixa.h"

QString TLigacaoTorfresma::Leitura()
{
    TEstadoCaixa& caixa = ambiente_.caixaEmTrabalho();
    caixa.vERRO.clear();
    ambiente_.Monitoragem(QStringLiteral("Inicio GetValue"));
    // A controller failure is taken even when it repeats the last text.
    const auto m = proximaMensagem([](const QString& t) { return !protocolotorfresma::erro(t).isEmpty(); });
    if (!m)
        return {};
    conexaoDaLeitura_ = m->conexao;
    const QString& texto = m->texto;
    if (m->tipo == TMensagemControlador::Invalida) {
        caixa.vERRO = errosestacao::ERROR_0019 + QStringLiteral(": ") + texto;
    } else {
        caixa.vERRO = protocolotorfresma::erro(texto);
        // Only readings are stored, so an invalid message does not change what counts as a repeat.
        controleValor_.set(texto);
    }
    ambiente_.Monitoragem(QStringLiteral("FStringAnterior   = ") + FStringAnterior);
    ambiente_.Monitoragem(QStringLiteral("String Lida Atual = ") + texto);
    // A failure text equal to FStringAnterior gives an empty result, but vERRO still carries the
    // failure.
    return texto == FStringAnterior ? QString() : texto;
}

void TLigacaoTorfresma::Responder(const QString& erro)
{
    endpoint_->responder(conexaoDaLeitura_, protocolotorfresma::resposta(erro));
}

void TLigacaoTorfresma::ResponderAdiada(quint64 conexao, const QString& erro)
{
    endpoint_->responder(conexao, protocolotorfresma::resposta(erro));
}

QString TLigacaoTorfresma::textoAguardando() const
{
    if (endpoint_->estado() == TEndpointControlador::Estado::Perdido)
        return QStringLiteral("Controlador Torfresma desconectado - aguardando conexão...");
    return TLigacaoControlador::textoAguardando();
}
