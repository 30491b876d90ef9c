#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <stdexcept>

class QSerialPort;

namespace platform
{

// A serial port refused to open, was busy, or its settings file could not be read or written.
class ComPortError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A serial port object as the station knows it: settings kept while closed and applied on open,
// open/close, buffer clearing, reading what has arrived, and its basic settings stored in and loaded
// from an INI file. Text is 8-bit, one character per byte. Opening takes an exclusive lock on the
// device (flock, which binds root too), so another port object or program holding it makes the
// open fail and deviceAvailable() false. Lives on the thread that created it (the main thread).
class SerialPort : public QObject
{
    Q_OBJECT
public:
    enum class StopBits { One, OneAndHalf, Two };
    enum class Parity { None, Odd, Even, Mark, Space };
    enum class FlowControl { Hardware, Software, None, Custom };

    explicit SerialPort(QObject* parent = nullptr);
    ~SerialPort() override;

    QString port() const { return port_; }
    void setPort(const QString& name);
    qint32 baudRate() const { return baudRate_; }
    void setBaudRate(qint32 rate);
    int dataBits() const { return dataBits_; }
    void setDataBits(int bits);
    StopBits stopBits() const { return stopBits_; }
    void setStopBits(StopBits bits);
    Parity parity() const { return parity_; }
    void setParity(Parity parity);
    FlowControl flowControl() const { return flowControl_; }
    void setFlowControl(FlowControl flow);

    bool connected() const;
    void open(); // throws ComPortError
    void close();
    void clearBuffers(bool input, bool output);
    // Up to count characters of what has arrived; returns at once, possibly with nothing.
    QString readStr(int count);
    // Waits on the device (no event processing) until data arrived or the time is up.
    bool waitForReadyRead(int msecs);
    qint64 writeStr(const QString& text);

    // The section is the object name; an unnamed port uses the file's top-level keys.
    void storeSettings(const QString& iniFile) const; // throws ComPortError
    void loadSettings(const QString& iniFile); // throws ComPortError; missing keys keep values

    // Whether the device of a port name can be opened and locked right now.
    static bool deviceAvailable(const QString& portName);

    // The rates a port offers by name (110 to 256000); others are "Custom".
    static bool isStandardRate(qint32 rate);
    static QString baudRateText(qint32 rate); // "Custom" for rates outside the standard list

Q_SIGNALS:
    // Received text, for listeners such as packet framers. While nobody listens, or while a caller
    // waits with waitForReadyRead, the text stays in the port for readStr.
    void dataReceived(const QString& text);
    void closedByDevice(); // the device went away (unplugged): the port closed itself

private:
    void onReadyRead();
    void onPortError(int error);
    bool deviceHungUp() const;
    void applySettings();
    void releaseLock();

    std::unique_ptr<QSerialPort> serial_;
    QString port_ = QStringLiteral("COM1");
    qint32 baudRate_ = 9600;
    int dataBits_ = 8;
    StopBits stopBits_ = StopBits::One;
    Parity parity_ = Parity::None;
    FlowControl flowControl_ = FlowControl::None;
    bool polling_ = false;
    bool closing_ = false;
};

} // namespace platform
