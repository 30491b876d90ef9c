#pragma once

#include <QString>
#include <exception>
#include <functional>

// Where an exception that escapes a window event of the module goes. The default shows its
// message to the operator; DBSync routes it to the error dialog's Translate.
namespace modulo
{

using TratadorExcecao = std::function<void(std::exception_ptr)>;

void definirTratadorExcecao(TratadorExcecao tratador); // empty: back to the default
void tratarExcecao(std::exception_ptr erro);
QString mensagemDe(std::exception_ptr erro);
void mostrarMensagemErro(std::exception_ptr erro); // the default

// Routes the application object's escaping exceptions to tratarExcecao, and takes them back.
void instalarTratadorExcecao();
void removerTratadorExcecao();

} // namespace modulo
