#include "platform/FileLock.h"

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform
{

namespace
{
std::runtime_error failure(const char* what, const QString& path, int error)
{
    return std::runtime_error(std::string(what) + " " + path.toStdString() + ": " + std::strerror(error));
}

// The process id the holder wrote; 0 when there is none to read.
long long holderOf(int fd)
{
    char text[24] = {};
    return ::pread(fd, text, sizeof text - 1, 0) > 0 ? std::atoll(text) : 0;
}
} // namespace

FileLock::FileLock(const QString& path)
{
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0)
        throw failure("cannot open lock file", path, errno);
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        const long long holder = error == EWOULDBLOCK ? holderOf(fd_) : 0;
        ::close(fd_);
        if (error == EWOULDBLOCK)
            throw Busy(path.toStdString() + " is locked by process " + std::to_string(holder), holder);
        throw failure("cannot lock", path, error);
    }
    // Only the message of a refused second holder reads it: a failed write costs nothing else.
    const std::string pid = std::to_string(::getpid());
    [[maybe_unused]] const bool written
        = ::ftruncate(fd_, 0) == 0 && ::pwrite(fd_, pid.data(), pid.size(), 0) == ssize_t(pid.size());
}

FileLock::~FileLock()
{
    ::close(fd_);
}

} // namespace platform
