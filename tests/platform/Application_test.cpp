#include "platform/Application.h"
#include "platform/ExceptionText.h"

#include <QEvent>
#include <gtest/gtest.h>
#include <stdexcept>

using platform::Application;

namespace
{
class Throwing : public QObject
{
protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("ORA-01400: cannot insert NULL");
        return QObject::event(e);
    }
};
} // namespace

TEST(Application, ExceptionEscapingAnEventHandlerGoesToTheInstalledHandler)
{
    ASSERT_NE(qobject_cast<Application*>(QCoreApplication::instance()), nullptr);
    QStringList handled;
    Application::setExceptionHandler([&](std::exception_ptr e) { handled << platform::exceptionText(e); });
    Throwing target;
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&target);
    EXPECT_EQ(handled, QStringList { "ORA-01400: cannot insert NULL" });

    // A handler that fails itself, and no handler at all: logged, and the process goes on.
    Application::setExceptionHandler([](std::exception_ptr) { throw 42; });
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&target);
    Application::setExceptionHandler({});
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&target);
    SUCCEED();
}

TEST(ExceptionText, MessageOrPlaceholder)
{
    EXPECT_EQ(platform::exceptionText(std::make_exception_ptr(std::invalid_argument("'x' is not a valid"))),
        "'x' is not a valid");
    EXPECT_EQ(platform::exceptionText(std::make_exception_ptr(7)), "unknown exception");
    EXPECT_TRUE(platform::exceptionText(nullptr).isEmpty());
}
