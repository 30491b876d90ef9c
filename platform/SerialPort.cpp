/*
 * Wraps QSerialPort as a named com port with stored settings, an exclusive lock and text input and
 * output. PortMap turns the port name into a device path when the port is opened; the settings are
 * kept in members and applied after opening, or at once when the port is already open. Input
 * arrives either through the dataReceived signal or by polling with readStr() and
 * waitForReadyRead(), and polling_ keeps the first from taking bytes meant for the second. A
 * device that disappears is closed from the event loop and reported by closedByDevice.
 */
#include "platform/SerialPort.h"

#include "platform/PortMap.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QSerialPort>
#include <QSettings>
#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform
{

namespace
{
Q_LOGGING_CATEGORY(lcSerial, "kavro.serial")

const qint32 kStandardRates[]
    = { 110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000 };

// Pairs the text used in the settings file with an enum value. The value is held as int so that
// one pair of lookup functions serves all three tables.
struct Named {
    const char* text;
    int value;
};
const Named kStopBitsText[] = { { "1", int(SerialPort::StopBits::One) },
    { "1.5", int(SerialPort::StopBits::OneAndHalf) }, { "2", int(SerialPort::StopBits::Two) } };
const Named kParityText[] = { { "None", int(SerialPort::Parity::None) },
    { "Odd", int(SerialPort::Parity::Odd) }, { "Even", int(SerialPort::Parity::Even) },
    { "Mark", int(SerialPort::Parity::Mark) }, { "Space", int(SerialPort::Parity::Space) } };
const Named kFlowText[] = { { "Hardware", int(SerialPort::FlowControl::Hardware) },
    { "Software", int(SerialPort::FlowControl::Software) }, { "None", int(SerialPort::FlowControl::None) },
    { "Custom", int(SerialPort::FlowControl::Custom) } };

// Gives an empty string for a value that is not in the table.
template <size_t N> QString textOf(const Named (&table)[N], int value)
{
    for (const Named& n : table)
        if (n.value == value)
            return QString::fromLatin1(n.text);
    return {};
}

// The match is exact, including case. No match gives nullopt, which lets loadSettings() keep the
// present value.
template <size_t N> std::optional<int> valueOf(const Named (&table)[N], const QString& text)
{
    for (const Named& n : table)
        if (text == QLatin1String(n.text))
            return n.value;
    return std::nullopt;
}

// The last enumerator leaves the switch for the final return, so every path returns a value. An
// enumerator added later needs its own case, or it would end up as two stop bits.
QSerialPort::StopBits toQt(SerialPort::StopBits s)
{
    switch (s) {
    case SerialPort::StopBits::One:
        return QSerialPort::OneStop;
    case SerialPort::StopBits::OneAndHalf:
        return QSerialPort::OneAndHalfStop;
    case SerialPort::StopBits::Two:
        break;
    }
    return QSerialPort::TwoStop;
}

QSerialPort::Parity toQt(SerialPort::Parity p)
{
    switch (p) {
    case SerialPort::Parity::None:
        return QSerialPort::NoParity;
    case SerialPort::Parity::Odd:
        return QSerialPort::OddParity;
    case SerialPort::Parity::Even:
        return QSerialPort::EvenParity;
    case SerialPort::Parity::Mark:
        return QSerialPort::MarkParity;
    case SerialPort::Parity::Space:
        break;
    }
    return QSerialPort::SpaceParity;
}

// None and Custom both come out as no flow control on the device, though the settings file keeps
// them apart.
QSerialPort::FlowControl toQt(SerialPort::FlowControl f)
{
    switch (f) {
    case SerialPort::FlowControl::Hardware:
        return QSerialPort::HardwareControl;
    case SerialPort::FlowControl::Software:
        return QSerialPort::SoftwareControl;
    default:
        return QSerialPort::NoFlowControl;
    }
}

// Pseudo-terminals and some adapters refuse modem lines and 1.5 stop bits: that is no failure to
// open, the port works with what it has.
bool tolerated(QSerialPort& s)
{
    if (s.error() == QSerialPort::UnsupportedOperationError) {
        qCDebug(lcSerial).noquote() << s.portName() << "setting not supported:" << s.errorString();
        s.clearError();
        return true;
    }
    // A setter that returned false without recording an error is also let through.
    return s.error() == QSerialPort::NoError;
}

} // namespace

SerialPort::SerialPort(QObject* parent)
    : QObject(parent)
    , serial_(std::make_unique<QSerialPort>())
{
    connect(serial_.get(), &QSerialPort::readyRead, this, &SerialPort::onReadyRead);
    connect(serial_.get(), &QSerialPort::errorOccurred, this, &SerialPort::onPortError);
}

// A failed read is either the device gone (hung up, unplugged) or a wake-up whose bytes were
// already taken (EAGAIN). Qt stops reading after the latter and keeps failing after the former,
// so the port must tell them apart: one is closed, the other read again.
void SerialPort::onPortError(int error)
{
    // Other errors are left to the calls that cause them: open(), applySettings() and
    // clearBuffers() look at their own results.
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError)
        return;
    if (!deviceHungUp()) {
        qCDebug(lcSerial).noquote() << port_ << "read failed, device still there:" << serial_->errorString();
        serial_->clearError();
        serial_->setReadBufferSize(serial_->readBufferSize()); // re-arms the read notification
        return;
    }
    // The error can come again before the queued close runs; closing_ keeps that to one close and
    // one closedByDevice.
    if (closing_)
        return;
    closing_ = true;
    qCWarning(lcSerial).noquote() << port_ << "went away:" << serial_->errorString();
    // Not inside the port's own signal: close once control is back in the event loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            closing_ = false;
            // The owner may have closed the port in the meantime, and then there is no signal to
            // send.
            if (serial_->isOpen()) {
                close();
                Q_EMIT closedByDevice();
            }
        },
        Qt::QueuedConnection);
}

// Asks the descriptor itself with a zero timeout, so it never blocks. Waiting input alone (POLLIN)
// does not count as a hang-up, while a negative descriptor does.
bool SerialPort::deviceHungUp() const
{
    pollfd p { static_cast<int>(serial_->handle()), POLLIN, 0 };
    return p.fd < 0 || (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)));
}

SerialPort::~SerialPort()
{
    close();
}

// Takes effect at the next open(); a port already open stays on its device.
void SerialPort::setPort(const QString& name)
{
    port_ = name;
}

// The value is stored before it is applied, so it is kept for the next open() when the port is
// closed. If an open port refuses it, ComPortError is thrown and the new value stays stored. The
// setters below work the same way.
void SerialPort::setBaudRate(qint32 rate)
{
    baudRate_ = rate;
    if (connected())
        applySettings();
}

void SerialPort::setDataBits(int bits)
{
    dataBits_ = bits;
    if (connected())
        applySettings();
}

void SerialPort::setStopBits(StopBits bits)
{
    stopBits_ = bits;
    if (connected())
        applySettings();
}

void SerialPort::setParity(Parity parity)
{
    parity_ = parity;
    if (connected())
        applySettings();
}

void SerialPort::setFlowControl(FlowControl flow)
{
    flowControl_ = flow;
    if (connected())
        applySettings();
}

bool SerialPort::connected() const
{
    return serial_->isOpen();
}

void SerialPort::open()
{
    if (connected())
        return;
    const QString path = PortMap::devicePath(port_);
    serial_->setPortName(path);
    if (!serial_->open(QIODevice::ReadWrite))
        throw ComPortError(QStringLiteral("Unable to open com port %1 (%2): %3")
                               .arg(port_, path, serial_->errorString())
                               .toStdString());
    // Opening the device does not by itself keep out other programs that use flock(). LOCK_NB
    // makes a taken lock fail at once instead of waiting for its holder.
    if (::flock(static_cast<int>(serial_->handle()), LOCK_EX | LOCK_NB) != 0) {
        serial_->close();
        throw ComPortError(QStringLiteral("Com port %1 (%2) is in use").arg(port_, path).toStdString());
    }
    // A port whose settings were refused is closed again, so a caller that catches the error is
    // not left with an open, locked device.
    try {
        applySettings();
    } catch (...) {
        close();
        throw;
    }
    qCDebug(lcSerial).noquote() << "opened" << port_ << path << baudRate_;
}

void SerialPort::applySettings()
{
    QSerialPort& s = *serial_;
    // The chain stops at the first setting refused for good, so errorString() below describes that
    // one. An unsupported setting is skipped by tolerated() and the rest are still applied.
    const bool ok = (s.setBaudRate(baudRate_) || tolerated(s))
        && (s.setDataBits(QSerialPort::DataBits(dataBits_)) || tolerated(s))
        && (s.setStopBits(toQt(stopBits_)) || tolerated(s)) && (s.setParity(toQt(parity_)) || tolerated(s))
        && (s.setFlowControl(toQt(flowControl_)) || tolerated(s));
    if (!ok)
        throw ComPortError(
            QStringLiteral("Com port %1: settings refused: %2").arg(port_, s.errorString()).toStdString());
}

// Does nothing on a closed port, so the destructor and the queued close can call it freely. It
// sends no signal: closedByDevice is emitted by the handler for a lost device.
void SerialPort::close()
{
    if (!serial_->isOpen())
        return;
    serial_->close(); // closing the descriptor releases the lock
    serial_->clearError();
    qCDebug(lcSerial).noquote() << "closed" << port_;
}

void SerialPort::clearBuffers(bool input, bool output)
{
    if (!connected())
        return;
    QSerialPort::Directions d;
    if (input)
        d |= QSerialPort::Input;
    if (output)
        d |= QSerialPort::Output;
    // With neither direction asked for, d is empty and nothing is cleared.
    if (d && !serial_->clear(d) && !tolerated(*serial_))
        throw ComPortError(
            QStringLiteral("Com port %1: clear failed: %2").arg(port_, serial_->errorString()).toStdString());
}

// Returns what has arrived, up to count characters, one per byte: with 3 bytes waiting and a count
// of 10 the result has 3. A closed port or a count of 0 or less gives an empty string.
QString SerialPort::readStr(int count)
{
    if (!connected() || count <= 0)
        return {};
    // A zero wait picks up bytes the device already holds but Qt has not read yet, which matters
    // when no event loop is running.
    if (serial_->bytesAvailable() == 0)
        waitForReadyRead(0);
    return QString::fromLatin1(serial_->read(count));
}

bool SerialPort::waitForReadyRead(int msecs)
{
    if (!connected())
        return false;
    if (serial_->bytesAvailable() > 0)
        return true;
    // The wait below emits readyRead from inside the call. Without this flag onReadyRead() would
    // pass the bytes to dataReceived and the polling caller would find none.
    polling_ = true;
    const bool arrived = serial_->waitForReadyRead(msecs);
    polling_ = false;
    return arrived || serial_->bytesAvailable() > 0;
}

// Unlike the reading methods, this throws on a closed port. The result is the count write()
// accepted; the wait gives the bytes up to a second to leave.
qint64 SerialPort::writeStr(const QString& text)
{
    if (!connected())
        throw ComPortError(QStringLiteral("Com port %1 is not open").arg(port_).toStdString());
    const qint64 n = serial_->write(text.toLatin1());
    serial_->waitForBytesWritten(1000);
    return n;
}

void SerialPort::onReadyRead()
{
    // With no listener connected the bytes stay in the port's buffer, where readStr() finds them.
    if (polling_ || !isSignalConnected(QMetaMethod::fromSignal(&SerialPort::dataReceived)))
        return;
    const QString text = QString::fromLatin1(serial_->readAll());
    if (!text.isEmpty())
        Q_EMIT dataReceived(text);
}

bool SerialPort::isStandardRate(qint32 rate)
{
    return std::find(std::begin(kStandardRates), std::end(kStandardRates), rate) != std::end(kStandardRates);
}

// A rate of 9600 gives "9600"; 250000 is not in the list and gives "Custom", with the number
// stored under its own key.
QString SerialPort::baudRateText(qint32 rate)
{
    return isStandardRate(rate) ? QString::number(rate) : QStringLiteral("Custom");
}

void SerialPort::storeSettings(const QString& iniFile) const
{
    QSettings ini(iniFile, QSettings::IniFormat);
    // The object name serves as the group, so several ports can share one file.
    if (!objectName().isEmpty())
        ini.beginGroup(objectName());
    ini.setValue(QStringLiteral("Port"), port_);
    const QString rate = baudRateText(baudRate_);
    ini.setValue(QStringLiteral("BaudRate"), rate);
    // A custom rate left from an earlier store is removed once the rate is a standard one.
    if (rate == QLatin1String("Custom"))
        ini.setValue(QStringLiteral("CustomBaudRate"), QString::number(baudRate_));
    else
        ini.remove(QStringLiteral("CustomBaudRate"));
    ini.setValue(QStringLiteral("StopBits"), textOf(kStopBitsText, int(stopBits_)));
    ini.setValue(QStringLiteral("DataBits"), QString::number(dataBits_));
    ini.setValue(QStringLiteral("Parity"), textOf(kParityText, int(parity_)));
    ini.setValue(QStringLiteral("FlowControl"), textOf(kFlowText, int(flowControl_)));
    // QSettings may write later; syncing now makes a write failure show up in the status checked
    // next.
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw ComPortError(
            QStringLiteral("Unable to store com port settings in %1").arg(iniFile).toStdString());
}

// Missing or unknown entries leave the present settings as they are. A missing key reads as empty
// text, which matches no table entry and turns into 0 data bits, outside the accepted 5 to 8.
void SerialPort::loadSettings(const QString& iniFile)
{
    QSettings ini(iniFile, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw ComPortError(
            QStringLiteral("Unable to load com port settings from %1").arg(iniFile).toStdString());
    if (!objectName().isEmpty())
        ini.beginGroup(objectName());
    auto text = [&](const char* key) { return ini.value(QLatin1String(key)).toString(); };
    if (ini.contains(QStringLiteral("Port")))
        port_ = text("Port");
    if (ini.contains(QStringLiteral("BaudRate"))) {
        const QString rate = text("BaudRate");
        // "Custom" takes the number from CustomBaudRate, or 9600 if that key is missing. Any other
        // text must be a standard rate: "9601" is ignored.
        if (rate == QLatin1String("Custom"))
            baudRate_ = ini.value(QStringLiteral("CustomBaudRate"), 9600).toInt();
        else if (isStandardRate(rate.toInt()))
            baudRate_ = rate.toInt();
    }
    if (const auto v = valueOf(kStopBitsText, text("StopBits")))
        stopBits_ = StopBits(*v);
    if (const int bits = text("DataBits").toInt(); bits >= 5 && bits <= 8)
        dataBits_ = bits;
    if (const auto v = valueOf(kParityText, text("Parity")))
        parity_ = Parity(*v);
    if (const auto v = valueOf(kFlowText, text("FlowControl")))
        flowControl_ = FlowControl(*v);
    // An open port takes the line settings at once, but a changed port name waits for the next
    // open().
    if (connected())
        applySettings();
}

bool SerialPort::deviceAvailable(const QString& portName)
{
    const QByteArray path = QFile::encodeName(PortMap::devicePath(portName));
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the device from
    // becoming the process's controlling terminal.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Tries the same lock as open(), so a port held by another SerialPort, even in this process,
    // is reported as not available. Closing the descriptor drops the lock, so the answer holds
    // just for that moment and open() can still fail.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

} // namespace platform
