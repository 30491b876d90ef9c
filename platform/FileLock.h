#pragma once

#include <QString>
#include <stdexcept>

namespace platform
{

// An exclusive lock on a file, held for the object's life. The kernel lets go of it when the
// process ends in any way (SIGKILL, a crash), so a lock found held has a live holder. Locks belong
// to an open file: a second object on the same file is refused, also in the same process. Programs
// the process starts do not inherit it.
class FileLock
{
public:
    // Someone else holds the lock: `holder` is its process id, 0 when it could not be read.
    struct Busy : std::runtime_error {
        Busy(const std::string& what, long long holderPid)
            : std::runtime_error(what)
            , holder(holderPid)
        {
        }
        long long holder = 0;
    };

    // Creates `path` (mode 0600) when missing and takes its lock without waiting; the holder's
    // process id is written in it for the one refused. Throws Busy when the lock is held,
    // std::runtime_error when the file cannot be opened or locked.
    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace platform
