#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace platform
{

class SerialPort;

// Splits the text a serial port receives into packets between a start and a stop string. Packets
// exclude the two strings unless includeStrings is set. Without a start string a packet begins at
// once; without a stop string every received piece is a packet. A packet that grows past
// maxBufferSize characters without its stop string is dropped.
class PacketFramer : public QObject
{
    Q_OBJECT
public:
    explicit PacketFramer(QObject* parent = nullptr);

    void setComPort(SerialPort* port); // nullptr unbinds
    SerialPort* comPort() const { return port_; }
    QString startString() const { return start_; }
    void setStartString(const QString& s);
    QString stopString() const { return stop_; }
    void setStopString(const QString& s);
    bool includeStrings() const { return include_; }
    void setIncludeStrings(bool include) { include_ = include; }
    int maxBufferSize() const { return maxBuffer_; }
    void setMaxBufferSize(int size) { maxBuffer_ = size; }

    void resetBuffer();
    // Feeds received text; the port does this through its signal.
    void handleData(const QString& text);

Q_SIGNALS:
    void packet(const QString& text);

private:
    QPointer<SerialPort> port_;
    QMetaObject::Connection link_;
    QString start_;
    QString stop_;
    bool include_ = false;
    int maxBuffer_ = 1024;
    QString buffer_;
    bool inPacket_ = false;
};

} // namespace platform
