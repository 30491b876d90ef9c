/*
 * Gives label work files a per-user folder and claims file names in it without overwriting.
 * Failures other than a name already taken become std::runtime_error.
 */
#include "platform/PrinterWorkFolder.h"

#include "platform/PrivateFolder.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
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
    return privateFolder(QStringLiteral("KAVRO"));
}

bool PrinterWorkFolder::createExclusive(const QString& file)
{
    // O_EXCL makes the check and the creation one step, so of two callers wanting the same name
    // one gets false. An empty file stays behind to hold the name.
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
