/*
 * Passes one QTcpSocket's signals on to the owner and keeps a close asked for by the owner quiet.
 * open() uses the host and port set beforehand; incoming bytes then leave as textReceived, and
 * sendText() goes the other way. closing_ is raised around the abort() in close() and in the
 * destructor, so the disconnect it causes is not passed on.
 */
#include "platform/ClientSocket.h"

#include <QLoggingCategory>
#include <QTcpSocket>

namespace platform
{

namespace
{
Q_LOGGING_CATEGORY(lcSocket, "kavro.socket")
}

ClientSocket::ClientSocket(QObject* parent)
    : QObject(parent)
    , socket_(std::make_unique<QTcpSocket>())
{
    connect(socket_.get(), &QTcpSocket::connected, this, &ClientSocket::connectedToPeer);
    connect(socket_.get(), &QTcpSocket::disconnected, this, [this] {
        if (!closing_)
            Q_EMIT disconnectedFromPeer();
    });
    connect(socket_.get(), &QTcpSocket::readyRead, this, [this] {
        // A chunk is whatever has arrived so far, so a message may come split or joined with the
        // next.
        const QString text = QString::fromLatin1(socket_->readAll());
        if (!text.isEmpty())
            Q_EMIT textReceived(text);
    });
    connect(socket_.get(), &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (closing_)
            return;
        qCDebug(lcSocket).noquote() << host_ << port_ << socket_->errorString();
        Q_EMIT errorOccurred(socket_->errorString());
    });
}

ClientSocket::~ClientSocket()
{
    closing_ = true;
    socket_->abort();
}

bool ClientSocket::active() const
{
    const auto s = socket_->state();
    return s == QAbstractSocket::HostLookupState || s == QAbstractSocket::ConnectingState
        || s == QAbstractSocket::ConnectedState;
}

bool ClientSocket::connected() const
{
    return socket_->state() == QAbstractSocket::ConnectedState;
}

void ClientSocket::open(int openWaitMs)
{
    if (active())
        return;
    socket_->connectToHost(host_, port_);
    if (!socket_->waitForConnected(openWaitMs) && socket_->state() == QAbstractSocket::UnconnectedState) {
        // Copied before abort(), which can reset it. The owner may already have had errorOccurred
        // during the wait; the exception comes on top.
        const QString message = socket_->errorString();
        socket_->abort();
        throw SocketError(message.toStdString());
    }
}

void ClientSocket::close()
{
    closing_ = true;
    socket_->abort();
    // Lowered again so that a later open() reports its errors and disconnects.
    closing_ = false;
}

bool ClientSocket::waitForConnected(int msecs)
{
    if (connected())
        return true;
    if (!active())
        return false;
    return socket_->waitForConnected(msecs);
}

qint64 ClientSocket::sendText(const QString& text)
{
    if (!connected())
        return -1;
    // The result counts bytes taken for sending, not bytes the peer has received.
    return socket_->write(text.toLatin1());
}

} // namespace platform
