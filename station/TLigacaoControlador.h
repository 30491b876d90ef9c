#pragma once

#include "platform/Guarded.h"
#include "station/TEndpointControlador.h"
#include "station/TLigacaoLinha.h"

#include <functional>
#include <memory>
#include <optional>

// A line whose controller talks over TCP: the endpoint owns the socket on its own thread and frames
// the controller's messages; the read step takes them in order from its queue.
class TLigacaoControlador : public TLigacaoLinha
{
public:
    // controleValor: the last controller text taken, kept by the window across threads, so that a
    // controller repeating itself is not taken again after a restart.
    TLigacaoControlador(TAmbienteLeitura& ambiente, std::unique_ptr<TEndpointControlador> endpoint,
        platform::Guarded<QString>& controleValor);
    ~TLigacaoControlador() override;

    void Abrir() override;
    void DesconectarThread() override;
    bool AguardaSemBanco(std::chrono::milliseconds duracao, const QString& erro, TDiarioLeituras& diario) override;

    TEndpointControlador& endpoint() const { return *endpoint_; }

protected:
    // The next message not taken yet: a reading that differs from the last text taken (or one that
    // aceitaSempre takes anyway) or bytes that cannot be one. A lost link on the way is recorded once.
    // Nothing when the thread is asked to end.
    std::optional<TMensagemControlador> proximaMensagem(
        const std::function<bool(const QString&)>& aceitaSempre = {});

    // The answer to a reading taken while the database is away; a controller that takes no answers
    // is told nothing.
    virtual void ResponderAdiada(quint64 /*conexao*/, const QString& /*erro*/) { }

    std::unique_ptr<TEndpointControlador> endpoint_;
    platform::Guarded<QString>& controleValor_;
    quint64 conexaoDaLeitura_ = 0; // where the answer to the box in work goes
};
