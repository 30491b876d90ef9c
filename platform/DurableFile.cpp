/*
 * Changes files through POSIX calls, syncing data first and the folder entry after it. replace()
 * fills a sibling file and renames it, while append() extends the file in place and undoes a
 * partial write. Both, like remove(), finish with syncFolder() where a folder entry may have
 * changed.
 */
#include "platform/DurableFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::durable
{

namespace
{

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

bool writeAll(int fd, const QByteArray& content)
{
    const char* p = content.constData();
    qsizetype left = content.size();
    // write() may take only part of the content, so each round goes on where the last stopped.
    // Empty content succeeds without a write.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

} // namespace

bool syncFolder(const QString& folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool replace(const QString& path, const QByteArray& content)
{
    // A sibling stays on the same file system, which rename() needs. A leftover from a crash is
    // truncated, and the result carries this file's mode, not the old one's.
    const QString fresh = path + QStringLiteral(".novo");
    const int fd = ::open(native(fresh).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // Synced before the rename, or a crash could leave the name pointing at content that never
    // reached the disk.
    const bool written = writeAll(fd, content) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(native(fresh).constData(), native(path).constData()) != 0) {
        ::unlink(native(fresh).constData());
        return false;
    }
    return syncFolder(folderOf(path));
}

bool remove(const QString& path)
{
    if (::unlink(native(path).constData()) != 0 && errno != ENOENT)
        return false;
    return syncFolder(folderOf(path));
}

bool append(const QString& path, const QByteArray& content)
{
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    struct stat st {
    };
    bool ok = ::fstat(fd, &st) == 0;
    // An existing empty file counts as created too, which costs one more folder sync.
    const bool created = ok && st.st_size == 0;
    // With 100 bytes held and 10 of 40 new ones written, the file is cut back to 100.
    if (ok && !(writeAll(fd, content) && ::fsync(fd) == 0)) {
        // Half a record would join the next one: the file goes back to what it held.
        if (::ftruncate(fd, st.st_size) == 0)
            ::fsync(fd);
        ok = false;
    }
    ::close(fd);
    return ok && (!created || syncFolder(folderOf(path)));
}

} // namespace platform::durable
