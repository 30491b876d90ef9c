/*
 * Puts a framed message in `fila` with its connection number: valid bytes become Latin-1 text,
 * others go through Printable.
 */
#include "station/TEndpointControlador.h"

#include "platform/MessageFramer.h"
#include "platform/Text.h"

void TEndpointControlador::entregar(const platform::FramedMessage& m, quint64 conexao)
{
    fila.push({ m.valid ? TMensagemControlador::Leitura : TMensagemControlador::Invalida,
        m.valid ? QString::fromLatin1(m.bytes) : platform::Printable(m.bytes), conexao });
}
