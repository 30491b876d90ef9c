/*
 * Opens a TCP connection and moves whole byte strings over it on a non-blocking socket. Each
 * transfer tries the socket first and waits in poll, for what is left of the caller's deadline,
 * when the kernel would block. The state they share is fd_: -1 means closed, and a transfer that
 * fails closes it, so the caller must connect again before the next one.
 */
#include "opc/Transport.h"

#include "opc/Error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace opcua
{

using Clock = std::chrono::steady_clock;

Transport::~Transport()
{
    close();
}

void Transport::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Resetting fd_ keeps a second call, such as the destructor's, from closing a number the
    // system may have reused by then.
    fd_ = -1;
}

void Transport::waitFor(short events, Deadline deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The cast drops fractions, so with 0.6 ms left the count is 0 and the wait has timed out.
        // A negative count must not reach poll, which would take it as no time limit.
        if (left.count() <= 0)
            throw Error("timed out");
        pollfd p { fd_, events, 0 };
        const int r = ::poll(&p, 1, int(left.count()));
        // Errors and hang-ups also end the poll, so returning does not mean that the next socket
        // call succeeds.
        if (r > 0)
            return;
        if (r < 0 && errno != EINTR)
            throw Error(std::string("poll: ") + std::strerror(errno));
    }
}

void Transport::connect(const std::string& host, const std::string& port, Deadline deadline)
{
    close();
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int r = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); r != 0)
        throw Error(host + ":" + port + ": " + ::gai_strerror(r));
    std::string lastError = "no address";
    // Addresses are tried in the resolver's order under one shared deadline. After a failure the
    // handler's close() sets fd_ back to -1, which lets the loop go on.
    for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
        fd_ = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd_ < 0)
            continue;
        try {
            if (::connect(fd_, a->ai_addr, a->ai_addrlen) != 0) {
                if (errno != EINPROGRESS)
                    throw Error(std::strerror(errno));
                // The socket turns writable when the attempt ends, won or lost; SO_ERROR tells
                // which.
                waitFor(POLLOUT, deadline);
                int err = 0;
                socklen_t len = sizeof err;
                ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
                if (err != 0)
                    throw Error(std::strerror(err));
            }
        } catch (const Error& e) {
            lastError = e.what();
            close();
        }
    }
    ::freeaddrinfo(found);
    if (fd_ < 0)
        throw Error(host + ":" + port + ": " + lastError);
}

void Transport::send(const std::string& bytes, Deadline deadline)
{
    if (fd_ < 0)
        throw Error("not connected");
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            try {
                waitFor(POLLOUT, deadline);
            } catch (const Error&) {
                close(); // a half-sent message leaves the stream out of step
                throw;
            }
        } else if (n < 0 && errno != EINTR) {
            // The text is taken before close(), which may change errno.
            const std::string why = std::strerror(errno);
            close();
            throw Error("send: " + why);
        }
    }
}

std::string Transport::receive(size_t n, Deadline deadline)
{
    if (fd_ < 0)
        throw Error("not connected");
    std::string out(n, '\0');
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::recv(fd_, out.data() + got, n - got, 0);
        if (r > 0) {
            got += size_t(r);
        } else if (r == 0) {
            close();
            throw Error("connection closed by the server");
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            try {
                waitFor(POLLIN, deadline);
            } catch (const Error&) {
                close(); // a half-read message leaves the stream out of step
                throw;
            }
        } else if (errno != EINTR) {
            const std::string why = std::strerror(errno);
            close();
            throw Error("recv: " + why);
        }
    }
    return out;
}

} // namespace opcua
