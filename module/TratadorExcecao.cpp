/*
 * Passes exceptions that reach the application object to one replaceable handler, kept behind a
 * mutex. Installing connects tratarExcecao, which looks the handler up at each exception, so the
 * handler can change without installing again.
 */
#include "module/TratadorExcecao.h"

#include "platform/Application.h"
#include "platform/UiService.h"
#include "platform/db/DbError.h"

#include <QMutex>

namespace modulo
{

namespace
{
QMutex mutex;

TratadorExcecao& atual()
{
    static TratadorExcecao tratador = mostrarMensagemErro;
    return tratador;
}
} // namespace

void definirTratadorExcecao(TratadorExcecao tratador)
{
    QMutexLocker lock(&mutex);
    atual() = tratador ? std::move(tratador) : TratadorExcecao(mostrarMensagemErro);
}

void tratarExcecao(std::exception_ptr erro)
{
    TratadorExcecao tratador;
    {
        // Copied under the lock but called outside it, so a handler that itself calls
        // definirTratadorExcecao does not deadlock.
        QMutexLocker lock(&mutex);
        tratador = atual();
    }
    tratador(erro);
}

QString mensagemDe(std::exception_ptr erro)
{
    try {
        // Rethrowing gives access to the exception's type; erro must not be null. DbError comes
        // first so that its own message() is used.
        std::rethrow_exception(erro);
    } catch (const platform::db::DbError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Erro desconhecido.");
    }
}

void mostrarMensagemErro(std::exception_ptr erro)
{
    platform::UiService::instance().showMessage(mensagemDe(erro), {}, platform::MsgIcon::Error);
}

void instalarTratadorExcecao()
{
    platform::Application::setExceptionHandler(tratarExcecao);
}

void removerTratadorExcecao()
{
    platform::Application::setExceptionHandler({});
}

} // namespace modulo
