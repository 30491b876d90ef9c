#pragma once

#include "platform/BoundedQueue.h"

#include <QString>

// What a controller's endpoint hands to the reading thread, in the order it happened.
struct TMensagemControlador {
    enum Tipo {
        Leitura, // a message in the controller's layout
        Invalida, // bytes that cannot be a message (texto shows them, control characters escaped)
        LigacaoPerdida, // the controller cannot be reached: texto is the error to record, once
        LigacaoRestabelecida,
    };
    Tipo tipo = Leitura;
    QString texto;
    quint64 conexao = 0; // the connection it came from: its answer goes back there
};

using TFilaControlador = platform::BoundedQueue<TMensagemControlador>;
