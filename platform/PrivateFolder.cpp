/*
 * Creates a folder or accepts an existing one, then checks what is really there before callers get
 * its path. privateFolder() builds the per-user name and leaves the work to ensurePrivateFolder().
 */
#include "platform/PrivateFolder.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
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

void ensurePrivateFolder(const QString& folder)
{
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QDir().mkpath(parent))
        fail(QStringLiteral("cannot create %1").arg(parent));
    const QByteArray native = QFile::encodeName(folder);
    // An existing name is not an error yet: the checks below decide whether it can be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        fail(
            QStringLiteral("cannot create %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {
    };
    // lstat() does not follow links, so a symbolic link fails the folder test even when it points
    // to a folder of this user.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        fail(QStringLiteral("%1 is not a folder of this user: refused").arg(folder));
    // Group or other permissions trigger the chmod: 0755 & 0077 leaves 0055, while 0700 leaves 0.
    if ((st.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0)
        fail(QStringLiteral("cannot make %1 private").arg(folder));
}

QString privateFolder(const QString& name)
{
    const QString folder
        = QDir::tempPath() + QLatin1Char('/') + name + QLatin1Char('-') + QString::number(::geteuid());
    ensurePrivateFolder(folder);
    return folder + QLatin1Char('/');
}

} // namespace platform
