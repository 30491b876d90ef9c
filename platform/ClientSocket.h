#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <stdexcept>

class QTcpSocket;

namespace platform
{

// A client socket failed to open (refused, host not found, ...). what() is the system's text.
class SocketError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A non-blocking TCP client as the station uses it: host and port, open/close, an "active" flag
// that holds while the socket connects or is connected, text in and out (8-bit, one character per
// byte). Lives on the thread that created it (the main thread).
class ClientSocket : public QObject
{
    Q_OBJECT
public:
    explicit ClientSocket(QObject* parent = nullptr);
    ~ClientSocket() override;

    QString host() const { return host_; }
    void setHost(const QString& host) { host_ = host; }
    quint16 port() const { return port_; }
    void setPort(quint16 port) { port_ = port; }

    bool active() const; // connecting or connected
    bool connected() const; // connected
    // Starts connecting and waits up to openWaitMs on the socket for the outcome: a refusal or an
    // unknown host throws SocketError; a peer that has not answered yet leaves it connecting.
    void open(int openWaitMs = 300);
    void close(); // drops the connection at once; nothing is emitted to the owner
    // Waits on the socket (no event processing) until it is connected; false when not.
    bool waitForConnected(int msecs);
    qint64 sendText(const QString& text);

Q_SIGNALS:
    void connectedToPeer();
    void disconnectedFromPeer();
    void textReceived(const QString& text);
    void errorOccurred(const QString& message);

private:
    std::unique_ptr<QTcpSocket> socket_;
    QString host_;
    quint16 port_ = 0;
    bool closing_ = false;
};

} // namespace platform
