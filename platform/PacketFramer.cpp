/*
 * Cuts the text of one serial port into packets and announces them through packet(). buffer_
 * carries unfinished text from one read to the next, and inPacket_ records that a packet begins at
 * its front. Changing the port or either string discards both.
 */
#include "platform/PacketFramer.h"

#include "platform/SerialPort.h"

namespace platform
{

PacketFramer::PacketFramer(QObject* parent)
    : QObject(parent)
{
}

void PacketFramer::setComPort(SerialPort* port)
{
    if (link_)
        disconnect(link_);
    port_ = port;
    resetBuffer();
    if (port)
        link_ = connect(port, &SerialPort::dataReceived, this, &PacketFramer::handleData);
}

void PacketFramer::setStartString(const QString& s)
{
    start_ = s;
    resetBuffer();
}

void PacketFramer::setStopString(const QString& s)
{
    stop_ = s;
    resetBuffer();
}

void PacketFramer::resetBuffer()
{
    buffer_.clear();
    inPacket_ = false;
}

void PacketFramer::handleData(const QString& text)
{
    buffer_ += text;
    while (!buffer_.isEmpty()) {
        if (!inPacket_) {
            if (!start_.isEmpty()) {
                const qsizetype i = buffer_.indexOf(start_);
                if (i < 0) {
                    // Keep what may be the beginning of a start string split across two reads.
                    buffer_ = buffer_.right(start_.size() - 1);
                    return;
                }
                // Text before the start string is dropped, but the string itself stays in the
                // buffer; head skips it below.
                buffer_.remove(0, i);
            }
            inPacket_ = true;
        }
        const qsizetype head = start_.size();
        if (stop_.isEmpty()) {
            const QString p = include_ ? buffer_ : buffer_.mid(head);
            resetBuffer();
            Q_EMIT packet(p);
            return;
        }
        // Searching behind the start string lets both strings be equal: with "#" for each, "#ab#"
        // gives "ab".
        const qsizetype j = buffer_.indexOf(stop_, head);
        if (j < 0) {
            // The limit applies only while the stop string is awaited; a longer packet that is
            // already complete still goes out.
            if (buffer_.size() > maxBuffer_)
                resetBuffer();
            return;
        }
        const QString p = include_ ? buffer_.left(j + stop_.size()) : buffer_.mid(head, j - head);
        buffer_.remove(0, j + stop_.size());
        // The state is settled before the signal, so a slot may feed text or reset the buffer.
        inPacket_ = false;
        Q_EMIT packet(p);
    }
}

} // namespace platform
