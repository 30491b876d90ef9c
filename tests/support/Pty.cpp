/*
 * Opens a raw pseudo-terminal pair and plays a serial device on its master end. The master is
 * non-blocking, so write() and read() do their waiting in poll() and try again, while hangUp()
 * gives up the master for good.
 */
#include "tests/support/Pty.h"

#include <QDeadlineTimer>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

Pty::Pty()
{
    char name[256] = {};
    termios raw {};
    cfmakeraw(&raw);
    cfsetspeed(&raw, B9600);
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    slavePath_ = QString::fromLocal8Bit(name);
}

Pty::~Pty()
{
    if (master_ >= 0)
        ::close(master_);
    ::close(slave_);
}

void Pty::hangUp()
{
    ::close(master_);
    // Keeps the destructor from closing the same number again, which may by then belong to another
    // file.
    master_ = -1;
}

void Pty::write(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            throw std::runtime_error("pty write failed");
        if (n > 0)
            done += n;
        else {
            // A full terminal buffer gives EAGAIN: wait up to 100 ms for room and retry. There is
            // no overall limit, so write() returns only once everything was accepted.
            pollfd p { master_, POLLOUT, 0 };
            ::poll(&p, 1, 100);
        }
    }
}

QByteArray Pty::read(int timeoutMs, int minBytes)
{
    QByteArray out;
    QDeadlineTimer deadline(timeoutMs);
    while (out.size() < minBytes) {
        pollfd p { master_, POLLIN, 0 };
        // The remaining time shrinks from round to round, so timeoutMs bounds the whole call and
        // not each wait.
        const int ready = ::poll(&p, 1, static_cast<int>(deadline.remainingTime()));
        if (ready <= 0)
            break;
        char buf[4096];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0)
            out.append(buf, n);
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
            break;
    }
    // Holds less than minBytes when time ran out, or more when one read brought extra: up to 4096
    // bytes for minBytes 1.
    return out;
}
