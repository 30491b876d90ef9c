#include "platform/FramedReader.h"

#include <QTcpSocket>

namespace platform
{

FramedReader::FramedReader(QTcpSocket* socket, FrameLayout layout, std::function<bool()> hasRoom,
    std::function<void(FramedMessage)> deliver, std::chrono::milliseconds quiet, QObject* parent)
    : QObject(parent)
    , socket_(socket)
    , framer_(std::move(layout))
    , hasRoom_(std::move(hasRoom))
    , deliver_(std::move(deliver))
{
    socket_->setParent(this);
    socket_->setReadBufferSize(kReadBuffer);
    quiet_.setSingleShot(true);
    quiet_.setInterval(quiet);
    connect(&quiet_, &QTimer::timeout, this, &FramedReader::quietTimeout);
    connect(socket_, &QTcpSocket::readyRead, this, &FramedReader::resume);
}

void FramedReader::resume()
{
    read(false);
}

void FramedReader::drain()
{
    quiet_.stop();
    read(true);
    if (auto rest = framer_.flush())
        deliver_(std::move(*rest));
}

void FramedReader::read(bool ignoreRoom)
{
    std::vector<FramedMessage> out;
    bool got = false;
    char c = 0;
    // A byte at a time, so that reading stops at the message that fills the queue.
    while ((ignoreRoom || hasRoom_()) && socket_->getChar(&c)) {
        got = true;
        framer_.feed(QByteArrayView(&c, 1), out);
        for (FramedMessage& m : out)
            deliver_(std::move(m));
        out.clear();
    }
    if (!framer_.holding() || ignoreRoom)
        quiet_.stop();
    else if (got || !quiet_.isActive())
        quiet_.start(); // the quiet time counts from the last byte
}

void FramedReader::quietTimeout()
{
    // Bytes waiting for room are not a quiet peer.
    if (socket_->bytesAvailable() > 0) {
        quiet_.start();
        return;
    }
    if (auto cut = framer_.flush())
        deliver_(std::move(*cut));
}

} // namespace platform
