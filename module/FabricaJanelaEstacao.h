#pragma once

#include <QWidget>
#include <functional>

// How Ex_F_ProducaoAutomatizada gets a new station window. The station supplies the factory; while
// there is none the module opens no window (it still runs the server-clock check).
namespace modulo
{

using FabricaJanelaEstacao = std::function<QWidget*()>;

void definirFabricaJanelaEstacao(FabricaJanelaEstacao fabrica);
QWidget* criarJanelaEstacao(); // nullptr without a factory

// The module-wide reference to the current station window; cleared when the window goes away.
QWidget* janelaEstacaoAtual();
void definirJanelaEstacaoAtual(QWidget* janela);

} // namespace modulo
