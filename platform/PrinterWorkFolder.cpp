#include "platform/PrinterWorkFolder.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

namespace
{

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

} // namespace

QString PrinterWorkFolder::path()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/KAVRO-%1").arg(::geteuid());
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        fail(
            QStringLiteral("cannot create %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {
    };
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        fail(QStringLiteral("%1 is not a folder of this user").arg(folder));
    if ((st.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0)
        fail(QStringLiteral("cannot make %1 private").arg(folder));
    return folder + QLatin1Char('/');
}

bool PrinterWorkFolder::createExclusive(const QString& file)
{
    const int fd = ::open(
        QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno == EEXIST)
        return false;
    fail(QStringLiteral("cannot create %1: %2").arg(file, QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace platform
