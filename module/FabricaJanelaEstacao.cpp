/*
 * Holds two module-wide slots: the factory for station windows and the current window.
 */
#include "module/FabricaJanelaEstacao.h"

#include <QPointer>

namespace modulo
{

namespace
{
FabricaJanelaEstacao& fabricaAtual()
{
    // Built on first use, so the factory can be set while the library loads, whatever the order of
    // static initialisation.
    static FabricaJanelaEstacao fabrica;
    return fabrica;
}

QPointer<QWidget>& janelaAtual()
{
    static QPointer<QWidget> janela;
    return janela;
}
} // namespace

void definirFabricaJanelaEstacao(FabricaJanelaEstacao fabrica)
{
    fabricaAtual() = std::move(fabrica);
}

QWidget* criarJanelaEstacao()
{
    return fabricaAtual() ? fabricaAtual()() : nullptr;
}

QWidget* janelaEstacaoAtual()
{
    return janelaAtual();
}

void definirJanelaEstacaoAtual(QWidget* janela)
{
    janelaAtual() = janela;
}

} // namespace modulo
