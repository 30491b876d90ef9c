#pragma once

#include "station/TMensagemControlador.h"

namespace platform
{
struct FramedMessage;
}

#include <QString>
#include <atomic>
#include <cstddef>
#include <functional>

// A line controller's channel as its line's link uses it. Messages, cut into the controller's
// layout on the endpoint's own thread, and the changes of the link wait in `fila` for the reading
// thread; replies go back on the connection their message came from. Tests put a fake in its place.
class TEndpointControlador
{
public:
    static constexpr std::size_t kCapacidadeFila = 32;

    enum class Estado {
        Inicial, // no controller yet
        Conectado,
        Perdido, // it was lost (or was not there at start) and is not back
    };

    TEndpointControlador()
        : fila(kCapacidadeFila)
    {
    }
    virtual ~TEndpointControlador() = default;
    TEndpointControlador(const TEndpointControlador&) = delete;
    TEndpointControlador& operator=(const TEndpointControlador&) = delete;

    // Main thread. Empty when open; otherwise the operator's warning (the station runs on and the
    // endpoint keeps trying where it can).
    virtual QString abrir() = 0;
    // Main thread; nothing arrives afterwards.
    virtual void fechar() = 0;
    // Any thread; an answer for a connection that is gone is logged and dropped.
    virtual void responder(quint64 conexao, const QString& texto) = 0;

    Estado estado() const { return estado_; }

    TFilaControlador fila;
    // Set before abrir(); called from the endpoint's thread.
    std::function<void(const QString&)> monitora;
    std::function<void()> estadoMudou;

protected:
    void mudarEstado(Estado estado)
    {
        if (estado_.exchange(estado) != estado && estadoMudou)
            estadoMudou();
    }
    void log(const QString& linha) const
    {
        if (monitora)
            monitora(linha);
    }
    // A framed message of a connection into the queue.
    void entregar(const platform::FramedMessage& m, quint64 conexao);

private:
    std::atomic<Estado> estado_ { Estado::Inicial };
};
