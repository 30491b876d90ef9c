#pragma once

#include "platform/StopToken.h"

#include <QString>

struct TEstadoCaixa;

namespace platform::db
{
class Query;
}

// What a line's link uses of the reading thread that drives it. The thread implements it; tests of
// the read steps put a small fake in its place.
class TAmbienteLeitura
{
public:
    virtual ~TAmbienteLeitura() = default;

    virtual TEstadoCaixa& caixaEmTrabalho() = 0;
    // A diagnostic line; any thread.
    virtual void Monitoragem(const QString& linha) = 0;
    // The thread's terminate request, for the read steps' waits.
    virtual platform::StopToken parada() const = 0;
    // Opens the line of the box's pre-label (caixaEmTrabalho().vLinhaProducao) in the line query and takes
    // its error-label flag; ERROR_0014 in vERRO when the line cannot be used.
    virtual bool abrirLinhaDaCaixa() = 0;
    virtual platform::db::Query& linhaDaCaixa() = 0;
    // One error record of the line without a box (a lost link, a set-up failure), with erro as its
    // message; in a unit of its own.
    virtual void registrarErroLinha(const QString& erro) = 0;
    // Any thread: the link's state changed; the window shows it unless a box is in work.
    virtual void estadoLigacaoMudou() = 0;
    // A reading was taken: the line hears it (TLigacaoLinha::Sincronizar, on this thread) and the
    // window's update is queued.
    virtual void sincronizarJanela() = 0;
};
