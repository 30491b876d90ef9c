#pragma once

#include "platform/MessageFramer.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

class QTcpSocket;

namespace platform
{

// Reads one TCP connection through its own MessageFramer, on the socket's thread. Each message goes
// to `deliver` in stream order. While `hasRoom` says no, nothing more is read: what arrives stays in
// the socket's small read buffer and then in the peer's send window, so nothing is dropped or
// overwritten; resume() reads on once there is room. A message cut short is delivered as invalid
// when the peer stays quiet for `quiet`, or when the connection is drained at its end.
class FramedReader : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kReadBuffer = 1024;

    // Takes the socket as its child.
    FramedReader(QTcpSocket* socket, FrameLayout layout, std::function<bool()> hasRoom,
        std::function<void(FramedMessage)> deliver, std::chrono::milliseconds quiet,
        QObject* parent = nullptr);

    QTcpSocket* socket() const { return socket_; }
    void resume();
    // The connection ends: what it had received is framed whatever the room, and what is cut short is
    // delivered as invalid.
    void drain();

private:
    void read(bool ignoreRoom);
    void quietTimeout();

    QTcpSocket* socket_;
    MessageFramer framer_;
    std::function<bool()> hasRoom_;
    std::function<void(FramedMessage)> deliver_;
    QTimer quiet_;
};

} // namespace platform
