#pragma once

#include <QApplication>
#include <exception>
#include <functional>

namespace platform
{

// The process's application object. An exception that escapes an event handler does not end the
// process: notify hands it to the installed handler (the module installs its error dialog), or logs
// it when none is installed.
class Application : public QApplication
{
    Q_OBJECT
public:
    using ExceptionHandler = std::function<void(std::exception_ptr)>;

    Application(int& argc, char** argv);
    ~Application() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // Process-wide, so that code holding only a QApplication can install it; empty removes it.
    static void setExceptionHandler(ExceptionHandler handler);
    static void handleException(std::exception_ptr error);
};

} // namespace platform
