#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <stdexcept>

namespace platform
{

// A printer reached through a port text: "tcp://host:port" prints on a raw socket (port 9100
// printers), the text device prints one RAW job on the current printer when closed, anything else
// is a file or device path opened for writing with its previous content replaced.
class PrinterPort
{
public:
    enum class Step { Open, Write, Close };

    class Error : public std::runtime_error
    {
    public:
        Error(Step step, const QString& detail);
        Step step() const { return step_; }

    private:
        Step step_;
    };

    // textDevice: the caller decided the port names the printer's text device ("TSPRN").
    PrinterPort(const QString& port, bool textDevice);
    ~PrinterPort();
    PrinterPort(const PrinterPort&) = delete;
    PrinterPort& operator=(const PrinterPort&) = delete;

    // Each throws Error carrying its step.
    void open();
    void write(const QByteArray& bytes);
    void close();

    // Opens, writes and closes in one go.
    static void send(const QString& port, bool textDevice, const QByteArray& bytes);

    static bool isSocketPort(const QString& port);

    // How long a socket printer may take to accept the connection or the bytes.
    static constexpr int kSocketTimeoutMs = 10000;

private:
    class Sink;
    class FileSink;
    class SocketSink;
    class TextDeviceSink;
    QString port_;
    bool textDevice_;
    std::unique_ptr<Sink> sink_;
};

} // namespace platform
