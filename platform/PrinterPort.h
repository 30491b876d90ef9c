#pragma once

#include "platform/PrintRun.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <stdexcept>

namespace platform
{

// A printer reached through a port text: "tcp://host:port" prints on a raw socket (port 9100
// printers), the text device prints one RAW job on the current printer when closed, anything else
// is a file or device path opened for writing with its previous content replaced. The run hears of
// each hand-off: open() begins it (refused once a stop was requested), a failed open settles it as
// not printed, a good close as printed, a failed write or close as unknown (some bytes may be out).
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
    PrinterPort(const QString& port, bool textDevice, PrintRun run = PrintRun());
    ~PrinterPort();
    PrinterPort(const PrinterPort&) = delete;
    PrinterPort& operator=(const PrinterPort&) = delete;

    // Each throws Error carrying its step.
    void open();
    void write(const QByteArray& bytes);
    void close();

    // Opens, writes and closes in one go.
    static void send(
        const QString& port, bool textDevice, const QByteArray& bytes, PrintRun run = PrintRun());

    static bool isSocketPort(const QString& port);

    // How long a socket printer may take to accept the connection or the bytes.
    static constexpr int kSocketTimeoutMs = 10000;

private:
    class Sink;
    class FileSink;
    class SocketSink;
    class TextDeviceSink;
    void settle(PrintRun::Fate fate);
    QString port_;
    bool textDevice_;
    PrintRun run_;
    bool handoff_ = false; // begun and not settled yet
    std::unique_ptr<Sink> sink_;
};

} // namespace platform
