/*
 * Checks the readiness, status and watchdog messages sent to a service manager over a systemd
 * notification socket. Gerente plays the manager: it binds a datagram socket in a temporary
 * folder, announces it through environment variables and collects what arrives. It is created
 * before the notifier, and its destructor clears the variables, so the second test runs without a
 * manager.
 */
#include "platform/ServiceNotifier.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

// The service manager's end of the notification socket.
class Gerente
{
public:
    Gerente()
    {
        // Non-blocking, so that recebidas returns once the queue is drained instead of waiting for
        // another message.
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        const QByteArray caminho = dir_.filePath(QStringLiteral("notify")).toUtf8();
        qstrncpy(addr.sun_path, caminho.constData(), sizeof addr.sun_path);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        qputenv("NOTIFY_SOCKET", caminho);
        // The interval is in microseconds, so this asks for a ping within every 0.2 s.
        qputenv("WATCHDOG_USEC", "200000");
        qputenv("WATCHDOG_PID", QByteArray::number(::getpid()));
    }
    ~Gerente()
    {
        qunsetenv("NOTIFY_SOCKET");
        qunsetenv("WATCHDOG_USEC");
        qunsetenv("WATCHDOG_PID");
        ::close(fd_);
    }
    QStringList recebidas()
    {
        char buffer[256];
        ssize_t n;
        // Each recv takes one whole datagram, so one list entry is one message; entries accumulate
        // over repeated calls.
        while ((n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0)
            recebidas_ << QString::fromUtf8(buffer, int(n));
        return recebidas_;
    }

private:
    QTemporaryDir dir_;
    int fd_ = -1;
    QStringList recebidas_;
};

TEST(ServiceNotifier, ReportsReadyAndPingsTheWatchdogFromTheEventLoop)
{
    Gerente gerente;
    platform::ServiceNotifier servico;
    EXPECT_TRUE(servico.underServiceManager());
    servico.ready();
    servico.status(QStringLiteral("Linha 1\naguardando"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return gerente.recebidas().count(QStringLiteral("WATCHDOG=1")) >= 2; }, 5000));
    const QStringList r = gerente.recebidas();
    EXPECT_EQ(r.value(0), QStringLiteral("READY=1"));
    // The line break becomes a space, because in this protocol a newline separates one assignment
    // from the next.
    EXPECT_EQ(r.value(1), QStringLiteral("STATUS=Linha 1 aguardando"));
}

TEST(ServiceNotifier, OutsideAServiceManagerDoesNothing)
{
    platform::ServiceNotifier servico;
    EXPECT_FALSE(servico.underServiceManager());
    servico.ready(); // no socket: nothing to send, nothing fails
}

} // namespace
