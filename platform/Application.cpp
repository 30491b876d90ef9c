/*
 * Keeps an exception thrown by an event handler from escaping into Qt's event loop. notify catches
 * it and handleException passes it to the installed handler, or logs it when there is none or the
 * handler itself throws.
 */
#include "platform/Application.h"

#include "platform/ExceptionText.h"
#include "platform/Log.h"

#include <QMutex>

namespace platform
{

namespace
{
QMutex handlerMutex;
Application::ExceptionHandler& installedHandler()
{
    static Application::ExceptionHandler handler;
    return handler;
}
} // namespace

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

Application::~Application() = default;

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handleException(std::current_exception());
    }
    // Reached only after an exception: the event is reported as not handled.
    return false;
}

void Application::setExceptionHandler(ExceptionHandler handler)
{
    QMutexLocker lock(&handlerMutex);
    installedHandler() = std::move(handler);
}

void Application::handleException(std::exception_ptr error)
{
    // Copied under the lock and called outside it: a handler that opens a dialog runs a nested
    // event loop, and a second exception there would deadlock on the mutex.
    ExceptionHandler handler;
    {
        QMutexLocker lock(&handlerMutex);
        handler = installedHandler();
    }
    if (handler) {
        try {
            handler(error);
            return;
        } catch (...) {
            // A failing error dialog must not take the process down either.
            qCCritical(lcApplication).noquote()
                << "exception handler failed:" << exceptionText(std::current_exception());
        }
    }
    qCCritical(lcApplication).noquote() << "unhandled exception in an event handler:" << exceptionText(error);
}

} // namespace platform
