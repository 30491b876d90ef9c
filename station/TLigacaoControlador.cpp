/*
 * Takes a TCP controller's messages from the endpoint's queue for the read step. Abrir opens the
 * endpoint, whose callbacks report to the environment. From then on proximaMensagem serves the
 * running station, while AguardaSemBanco takes from the same queue into the journal as long as the
 * database is away. Both compare readings with controleValor_ to drop a repeated text; storing the
 * text that proximaMensagem returns is left to its caller.
 */
#include "station/TLigacaoControlador.h"

#include "devices/Rotinas.h"
#include "platform/UiService.h"
#include "station/TAmbienteLeitura.h"
#include "station/TDiarioLeituras.h"

#include <chrono>

namespace
{
// A waiting read step is woken by a message or a stop; the timeout only bounds each wait.
constexpr std::chrono::milliseconds kEsperaControlador { 1000 };
} // namespace

TLigacaoControlador::TLigacaoControlador(TAmbienteLeitura& ambiente,
    std::unique_ptr<TEndpointControlador> endpoint, platform::Guarded<QString>& controleValor)
    : TLigacaoLinha(ambiente)
    , endpoint_(std::move(endpoint))
    , controleValor_(controleValor)
{
    // Both callbacks capture this, so the endpoint must not outlive this object while open; the
    // destructor closes it first.
    endpoint_->monitora = [this](const QString& linha) { ambiente_.Monitoragem(linha); };
    endpoint_->estadoMudou = [this] { ambiente_.estadoLigacaoMudou(); };
}

TLigacaoControlador::~TLigacaoControlador()
{
    endpoint_->fechar();
    // A stop leaves what the controller sent meanwhile untaken: it is said, not lost silently.
    while (const auto m = endpoint_->fila.tryPop())
        if (m->tipo == TMensagemControlador::Leitura || m->tipo == TMensagemControlador::Invalida)
            ambiente_.Monitoragem(
                QStringLiteral("Mensagem do controlador não processada (estação parada): ") + m->texto);
}

void TLigacaoControlador::Abrir()
{
    // A text from abrir is shown as a warning and the start goes on; nothing is thrown here.
    const QString aviso = endpoint_->abrir();
    if (!aviso.isEmpty())
        platform::UiService::instance().showMessage(
            aviso, rotinas::kCaptionAdvertencia, platform::MsgIcon::Warning, platform::MsgButtons::Ok);
}

void TLigacaoControlador::DesconectarThread()
{
    endpoint_->fechar();
}

std::optional<TMensagemControlador> TLigacaoControlador::proximaMensagem(
    const std::function<bool(const QString&)>& aceitaSempre)
{
    const platform::StopToken parada = ambiente_.parada();
    while (!parada.stop_requested()) {
        auto m = endpoint_->fila.waitPop(kEsperaControlador, parada);
        ++despertares_;
        // An empty wait only leads back to the stop test.
        if (!m)
            continue;
        switch (m->tipo) {
        case TMensagemControlador::LigacaoPerdida:
            ambiente_.registrarErroLinha(m->texto);
            continue;
        case TMensagemControlador::LigacaoRestabelecida:
            continue; // the endpoint has logged it and the window shows it
        case TMensagemControlador::Invalida:
            return m;
        case TMensagemControlador::Leitura:
            // With "A" as the last text, another "A" is logged and skipped while "B" is returned;
            // aceitaSempre lets a text through even when it is equal.
            if (m->texto != controleValor_.get() || (aceitaSempre && aceitaSempre(m->texto)))
                return m;
            ambiente_.Monitoragem(QStringLiteral("Mensagem repetida do controlador ignorada: ") + m->texto);
            continue;
        }
    }
    return std::nullopt;
}

bool TLigacaoControlador::AguardaSemBanco(
    std::chrono::milliseconds duracao, const QString& erro, TDiarioLeituras& diario)
{
    const platform::StopToken parada = ambiente_.parada();
    // The deadline is fixed once, so messages do not prolong the wait: with 5000 ms and a message
    // after 2000, the next wait lasts at most 3000.
    const auto prazo = std::chrono::steady_clock::now() + duracao;
    for (;;) {
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(prazo - std::chrono::steady_clock::now());
        if (resta <= std::chrono::milliseconds::zero())
            return true;
        auto m = endpoint_->fila.waitPop(resta, parada);
        // A message taken just as the stop came is still kept below; the next wait ends at once.
        if (!m && parada.stop_requested())
            return false;
        if (!m || m->tipo == TMensagemControlador::LigacaoRestabelecida)
            continue;
        if (m->tipo == TMensagemControlador::LigacaoPerdida) {
            diario.acrescenta(QString(), m->texto); // the line's own record, without a box
            continue;
        }
        if (m->tipo == TMensagemControlador::Leitura && m->texto == controleValor_.get()) {
            ambiente_.Monitoragem(QStringLiteral("Mensagem repetida do controlador ignorada: ") + m->texto);
            continue;
        }
        // Invalid messages get here too, since only readings are compared above. The journal comes
        // before the answer: a text it refuses is logged and the controller is not answered for
        // it.
        if (!diario.acrescenta(m->texto, erro)) {
            ambiente_.Monitoragem(QStringLiteral("Leitura não guardada (diário cheio ou sem disco): ") + m->texto);
            continue;
        }
        ambiente_.Monitoragem(QStringLiteral("Leitura guardada sem banco de dados: ") + m->texto);
        ResponderAdiada(m->conexao, erro);
    }
}
