/*
 * Opens a pseudo-terminal pair and carries bytes over its master end: the notifier turns what the
 * station writes into received(), and send() writes the other way. Both descriptors and the
 * optional link last until the destructor.
 */
#include "sim/common/SimPty.h"

#include <QFile>
#include <QSocketNotifier>
#include <fcntl.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace sim
{

SimPty::SimPty(const QString& linkPath, QObject* parent)
    : QObject(parent)
    , linkPath_(linkPath)
{
    char name[256] = {};
    termios raw {};
    // Raw mode passes control bytes unchanged and echoes nothing; with echo on, what send() writes
    // would come back through received().
    cfmakeraw(&raw);
    cfsetspeed(&raw, B9600);
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    slavePath_ = QString::fromLocal8Bit(name);
    if (!linkPath_.isEmpty()) {
        // QFile::link() fails on an existing name, so a link left by an earlier run must go first.
        QFile::remove(linkPath_);
        if (!QFile::link(slavePath_, linkPath_))
            throw std::runtime_error("cannot create link " + linkPath_.toStdString());
    }
    notifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char buf[4096];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0)
            Q_EMIT received(QByteArray(buf, n));
    });
}

SimPty::~SimPty()
{
    if (!linkPath_.isEmpty())
        QFile::remove(linkPath_);
    ::close(master_);
    ::close(slave_);
}

void SimPty::send(const QByteArray& bytes)
{
    if (::write(master_, bytes.constData(), bytes.size()) < 0) {
        // queue full: the line drops it
    }
}

} // namespace sim
