/*
 * Cuts the bytes from stdin and local TCP clients into lines and emits each non-blank one as a
 * verb and its argument. Both sources end in feed(), which holds an unfinished line in that
 * source's own buffer until its newline arrives.
 */
#include "sim/common/CommandInput.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <unistd.h>

namespace sim
{

CommandInput::CommandInput(QObject* parent)
    : QObject(parent)
{
    stdin_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(stdin_, &QSocketNotifier::activated, this, [this] {
        char buf[1024];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        // At end of input the descriptor stays readable, so a notifier left on would fire without
        // pause.
        if (n <= 0) {
            stdin_->setEnabled(false);
            return;
        }
        feed(stdinPending_, QByteArray(buf, n));
    });
}

CommandInput::~CommandInput() = default;

quint16 CommandInput::listen(quint16 port)
{
    server_ = std::make_unique<QTcpServer>();
    if (!server_->listen(QHostAddress::LocalHost, port))
        return 0;
    connect(server_.get(), &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* c = server_->nextPendingConnection()) {
            // Shared with the lambda, so a client's partial line outlives this loop and never
            // mixes with another's.
            auto pending = std::make_shared<QByteArray>();
            connect(c, &QTcpSocket::readyRead, this, [this, c, pending] { feed(*pending, c->readAll()); });
            connect(c, &QTcpSocket::disconnected, c, &QObject::deleteLater);
        }
    });
    return server_->serverPort();
}

void CommandInput::feed(QByteArray& pending, const QByteArray& bytes)
{
    pending += bytes;
    qsizetype nl;
    while ((nl = pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromLatin1(pending.left(nl)).trimmed();
        pending.remove(0, nl + 1);
        if (line.isEmpty())
            continue;
        // "box 1 101 5 12.34" gives "box" and "1 101 5 12.34"; "quit" gives an empty argument.
        const qsizetype sp = line.indexOf(' ');
        Q_EMIT command(sp < 0 ? line : line.left(sp), sp < 0 ? QString() : line.mid(sp + 1));
    }
}

} // namespace sim
