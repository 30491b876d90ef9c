/*
 * Delivers print bytes to one of three kinds of target behind a common Sink interface: a file or
 * device path, a TCP socket, or the current printer by way of the spooler. The PrinterPort
 * constructor picks the sink, and the calls then go open(), write(), close(), with failures thrown
 * as Error. For files and sockets the shared PrintRun is asked before the sink opens and told the
 * fate afterwards, with handoff_ marking a hand-off still owed an answer. The text device passes
 * its run to the spooler instead.
 */
#include "platform/PrinterPort.h"

#include "platform/Printers.h"
#include "platform/Spooler.h"

#include <QFile>
#include <QTcpSocket>
#include <QUrl>
#include <utility>

namespace platform
{

PrinterPort::Error::Error(Step step, const QString& detail)
    : std::runtime_error(detail.toStdString())
    , step_(step)
{
}

class PrinterPort::Sink
{
public:
    virtual ~Sink() = default;
    virtual void open() = 0;
    virtual void write(const QByteArray& bytes) = 0;
    virtual void close() = 0;
};

class PrinterPort::FileSink : public Sink
{
public:
    explicit FileSink(const QString& path)
        : file_(path)
    {
    }
    void open() override
    {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            throw Error(Step::Open, file_.errorString());
    }
    void write(const QByteArray& bytes) override
    {
        // A short write counts as a failure, since a label cut off partway is of no use to the
        // caller.
        if (file_.write(bytes) != bytes.size())
            throw Error(Step::Write, file_.errorString());
    }
    void close() override
    {
        // The flush result is taken before closing, so that a failure of either step ends up as a
        // Close error.
        const bool flushed = file_.flush();
        file_.close();
        if (!flushed || file_.error() != QFileDevice::NoError)
            throw Error(Step::Close, file_.errorString());
    }

private:
    QFile file_;
};

class PrinterPort::SocketSink : public Sink
{
public:
    explicit SocketSink(const QString& port)
        : url_(port)
    {
    }
    void open() override
    {
        if (!url_.isValid() || url_.host().isEmpty() || url_.port() <= 0)
            throw Error(Step::Open, QStringLiteral("invalid printer address"));
        socket_.connectToHost(url_.host(), quint16(url_.port()));
        if (!socket_.waitForConnected(kSocketTimeoutMs))
            throw Error(Step::Open, socket_.errorString());
    }
    void write(const QByteArray& bytes) override
    {
        if (socket_.write(bytes) != bytes.size())
            throw Error(Step::Write, socket_.errorString());
        // QTcpSocket::write() only queues the bytes; the loop drains the queue. The timeout
        // applies to each wait, so a slow printer that keeps taking data is not cut off.
        while (socket_.bytesToWrite() > 0) {
            if (!socket_.waitForBytesWritten(kSocketTimeoutMs))
                throw Error(Step::Write, socket_.errorString());
        }
    }
    void close() override
    {
        socket_.disconnectFromHost();
        // With nothing left to send the socket may already be unconnected, and
        // waitForDisconnected() would then return false and look like a failure.
        if (socket_.state() != QAbstractSocket::UnconnectedState
            && !socket_.waitForDisconnected(kSocketTimeoutMs))
            throw Error(Step::Close, socket_.errorString());
    }

private:
    QUrl url_;
    QTcpSocket socket_;
};

// The text device gathers what is written and hands it to the current printer as one job.
class PrinterPort::TextDeviceSink : public Sink
{
public:
    explicit TextDeviceSink(const PrintRun& run)
        : run_(run)
    {
    }
    void open() override
    {
        // The printer is fixed here: selecting another one before close() does not redirect this
        // job.
        printer_ = Printers::current();
        if (printer_.isEmpty())
            throw Error(Step::Open, QStringLiteral("no current printer"));
    }
    void write(const QByteArray& bytes) override { buffer_ += bytes; }
    void close() override
    {
        // Nothing reaches the spooler before this call, so a sink destroyed without close() drops
        // its buffer.
        const Spooler::Result r = Spooler::printRaw(printer_, buffer_, run_);
        if (!r.ok())
            throw Error(r.failedAt == Spooler::Step::OpenPrinter ? Step::Open : Step::Close, r.message);
    }

private:
    PrintRun run_;
    QString printer_;
    QByteArray buffer_;
};

PrinterPort::PrinterPort(const QString& port, bool textDevice, PrintRun run)
    : port_(port)
    , textDevice_(textDevice)
    , run_(run)
{
    if (textDevice_)
        sink_ = std::make_unique<TextDeviceSink>(run_);
    else if (isSocketPort(port_))
        sink_ = std::make_unique<SocketSink>(port_);
    else
        sink_ = std::make_unique<FileSink>(port_);
}

// Written and never closed: the bytes may be out.
PrinterPort::~PrinterPort()
{
    settle(PrintRun::Fate::Unknown);
}

void PrinterPort::settle(PrintRun::Fate fate)
{
    // Clearing the flag while reading it lets a hand-off be settled once: after a failed write the
    // destructor finds false and adds nothing. For the text device the flag is never set.
    if (std::exchange(handoff_, false))
        run_.settle(fate);
}

bool PrinterPort::isSocketPort(const QString& port)
{
    return port.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive);
}

void PrinterPort::open()
{
    // The text device hands its bytes over as a spooler job, which reports to the run itself.
    if (!textDevice_) {
        // A refused hand-off throws with handoff_ still false, so there is nothing to settle.
        if (!run_.beginHandoff())
            throw Error(Step::Open, QStringLiteral("print stopped"));
        handoff_ = true;
    }
    try {
        sink_->open();
    } catch (...) {
        settle(PrintRun::Fate::NotPrinted);
        throw;
    }
}

void PrinterPort::write(const QByteArray& bytes)
{
    try {
        sink_->write(bytes);
    } catch (...) {
        settle(PrintRun::Fate::Unknown);
        throw;
    }
}

void PrinterPort::close()
{
    try {
        sink_->close();
    } catch (...) {
        settle(PrintRun::Fate::Unknown);
        throw;
    }
    settle(PrintRun::Fate::Printed);
}

void PrinterPort::send(const QString& port, bool textDevice, const QByteArray& bytes, PrintRun run)
{
    PrinterPort p(port, textDevice, run);
    p.open();
    p.write(bytes);
    p.close();
}

} // namespace platform
