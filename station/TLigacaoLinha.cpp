#include "station/TLigacaoLinha.h"

#include "station/TAmbienteLeitura.h"

// A line whose readings do not queue (a reader and scale, an OPC controller that waits for the
// station to be ready) has nothing to keep: it only waits.
bool TLigacaoLinha::AguardaSemBanco(std::chrono::milliseconds duracao, const QString&, TDiarioLeituras&)
{
    return !platform::sleepUnlessStopped(duracao, ambiente_.parada());
}
