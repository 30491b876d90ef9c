/*
 * Passes signals from a QTcpServer and its sockets on as this class's own, with clients_ deciding
 * who receives text. A socket joins the list in accept() and leaves it when it disconnects or when
 * disconnectClients() drops it.
 */
#include "platform/ServerSocket.h"

#include "platform/ClientSocket.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <utility>

namespace platform
{

ServerSocket::ServerSocket(QObject* parent)
    : QObject(parent)
    , server_(std::make_unique<QTcpServer>())
{
    connect(server_.get(), &QTcpServer::newConnection, this, &ServerSocket::accept);
}

ServerSocket::~ServerSocket()
{
    close();
}

quint16 ServerSocket::listeningPort() const
{
    return server_->serverPort();
}

bool ServerSocket::active() const
{
    return server_->isListening();
}

void ServerSocket::open()
{
    if (active())
        return;
    if (!server_->listen(address_, port_))
        throw SocketError(server_->errorString().toStdString());
}

void ServerSocket::close()
{
    disconnectClients();
    server_->close();
}

void ServerSocket::disconnectClients()
{
    // Emptying the list first means connections() and sendText() no longer see these sockets while
    // they are torn down.
    const auto clients = std::exchange(clients_, {});
    for (QTcpSocket* c : clients) {
        // Cut before abort(), so the disconnected handler does not run and no clientDisconnected
        // goes out for clients dropped here.
        c->disconnect(this);
        c->abort();
        c->deleteLater();
    }
}

bool ServerSocket::sendText(const QString& text, QTcpSocket* connection)
{
    bool sent = false;
    // One successful write is enough for true. The write stands left of ||, so later clients still
    // get the text after an earlier success.
    for (QTcpSocket* c : clients_)
        if ((!connection || c == connection) && c->state() == QAbstractSocket::ConnectedState)
            sent = c->write(text.toLatin1()) >= 0 || sent;
    return sent;
}

void ServerSocket::accept()
{
    // One newConnection may stand for several waiting clients, so the queue is drained.
    while (QTcpSocket* c = server_->nextPendingConnection()) {
        clients_.append(c);
        connect(c, &QTcpSocket::readyRead, this, [this, c] {
            const QString text = QString::fromLatin1(c->readAll());
            if (!text.isEmpty())
                Q_EMIT clientRead(c, text);
        });
        connect(c, &QTcpSocket::disconnected, this, [this, c] {
            if (!clients_.removeOne(c))
                return;
            Q_EMIT clientDisconnected(c);
            c->deleteLater();
        });
        Q_EMIT clientConnected(c);
    }
}

} // namespace platform
