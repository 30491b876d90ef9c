/*
 * Listens on a loopback TCP port and stores what each connection sends as a print job. A
 * background thread in run() accepts one connection, reads it to its end and appends the bytes to
 * jobs_ under mutex_, which wakes waitForJobs(). Every wait of that thread also watches the stop
 * pipe, so the destructor can interrupt it while accepting or reading.
 */
#include "tests/support/RawPrinterListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport
{

RawPrinterListener::RawPrinterListener()
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in addr is still 0, so the system picks a free one; getsockname() then fills in
    // which.
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0
        || ::listen(listenFd_, 8) != 0
        || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0
        || ::pipe2(stopPipe_, O_CLOEXEC) != 0)
        throw std::runtime_error("loopback printer cannot listen");
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { run(); });
}

RawPrinterListener::~RawPrinterListener()
{
    const char stop = 1;
    (void)!::write(stopPipe_[1], &stop, 1);
    // The thread must be over before its descriptors are closed.
    thread_.join();
    ::close(listenFd_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

QByteArray RawPrinterListener::address() const
{
    return "tcp://127.0.0.1:" + QByteArray::number(port_);
}

QList<QByteArray> RawPrinterListener::waitForJobs(int count, int timeoutMs)
{
    std::unique_lock lock(mutex_);
    // The timeout is no error: the list returned may be shorter than count, and it may be longer
    // too, as it holds all jobs since the start.
    arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return jobs_.size() >= count; });
    return jobs_;
}

bool RawPrinterListener::waitReadable(int fd)
{
    pollfd fds[2] = { { fd, POLLIN, 0 }, { stopPipe_[0], POLLIN, 0 } };
    while (::poll(fds, 2, -1) < 0) { }
    // The stop byte is not read out, so the pipe stays readable: the wait in readConnection()
    // ends, and then the next one in run() does too.
    return !(fds[1].revents & POLLIN);
}

QByteArray RawPrinterListener::readConnection(int fd)
{
    QByteArray bytes;
    char buffer[4096];
    while (waitReadable(fd)) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // Zero means that the client finished sending, which is what marks the end of a job.
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}

void RawPrinterListener::run()
{
    while (waitReadable(listenFd_)) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const QByteArray job = readConnection(fd);
        ::close(fd);
        // Locked only once the job is complete, so a slow client does not hold up waitForJobs(). A
        // connection that sent nothing is kept as an empty job.
        std::lock_guard lock(mutex_);
        jobs_ << job;
        arrived_.notify_all();
    }
}

} // namespace testsupport
