#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace platform
{

// A TCP server as the station uses it: listens on a port (and address), keeps its client
// connections, hands received text out per connection and sends text back (8-bit, one character
// per byte). Lives on the thread that created it (the main thread).
class ServerSocket : public QObject
{
    Q_OBJECT
public:
    explicit ServerSocket(QObject* parent = nullptr);
    ~ServerSocket() override;

    QHostAddress address() const { return address_; }
    void setAddress(const QHostAddress& address) { address_ = address; }
    quint16 port() const { return port_; }
    void setPort(quint16 port) { port_ = port; }
    quint16 listeningPort() const; // the real port when 0 was asked for

    bool active() const;
    void open(); // throws SocketError when the port cannot be bound
    void close(); // disconnects every client and stops listening
    void disconnectClients();
    QList<QTcpSocket*> connections() const { return clients_; }
    // To one connection, or to every connection when none is given; false when nobody got it.
    bool sendText(const QString& text, QTcpSocket* connection = nullptr);

Q_SIGNALS:
    void clientConnected(QTcpSocket* connection);
    void clientDisconnected(QTcpSocket* connection);
    void clientRead(QTcpSocket* connection, const QString& text);

private:
    void accept();

    std::unique_ptr<QTcpServer> server_;
    QHostAddress address_ = QHostAddress::Any;
    quint16 port_ = 0;
    QList<QTcpSocket*> clients_;
};

} // namespace platform
