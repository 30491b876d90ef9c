/*
 * Starts a simulator program and talks to it in lines over its standard input and output. All
 * output is read by waitForLine(), which also stores each line in lines_; start() picks the
 * addresses out of that list and command() reads on until an answer comes. The waits block the
 * calling thread and need no event loop.
 */
#include "tests/support/SimProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

SimProcess::SimProcess(const QString& program)
    : program_(QCoreApplication::applicationDirPath() + QLatin1Char('/') + program)
{
    // The program's error output goes straight to the test's own, which leaves standard output for
    // the lines parsed here.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

SimProcess::~SimProcess()
{
    stop();
}

bool SimProcess::start(const QStringList& arguments, int timeoutMs)
{
    process_.start(program_, arguments);
    if (!process_.waitForStarted(timeoutMs))
        return false;
    const bool ready = !waitForLine(QStringLiteral("READY"), timeoutMs).isEmpty();
    // "PTY /dev/pts/5" gives "/dev/pts/5". The lines are searched even when READY did not come.
    for (const QString& l : std::as_const(lines_)) {
        if (l.startsWith(QLatin1String("PTY ")))
            pty_ = l.mid(4);
        else if (l.startsWith(QLatin1String("TCP ")))
            tcp_ = l.mid(4).toUShort();
        else if (l.startsWith(QLatin1String("CONTROL ")))
            control_ = l.mid(8).toUShort();
    }
    return ready;
}

QString SimProcess::waitForLine(const QString& prefix, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Buffered lines come before the state check, so the last lines of a program that has
        // ended are still found. A line read here is used up: a later call does not find it again,
        // though lines_ keeps it.
        while (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            lines_ << line;
            if (line.startsWith(prefix))
                return line;
        }
        if (deadline.hasExpired() || process_.state() != QProcess::Running)
            return {};
        process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
}

QStringList SimProcess::lines()
{
    (void)waitForLine(QStringLiteral("\n"), 0); // no line starts with it: reads what is there
    return lines_;
}

QString SimProcess::command(const QString& line, int timeoutMs)
{
    process_.write((line + QLatin1Char('\n')).toLatin1());
    process_.waitForBytesWritten(timeoutMs);
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // An empty prefix matches whatever line comes next. Lines that are no answer are passed
        // over, and all of them share the one deadline.
        const QString answer = waitForLine(QString(), static_cast<int>(deadline.remainingTime()));
        if (answer.isEmpty() || answer.startsWith(QLatin1String("OK"))
            || answer.startsWith(QLatin1String("ERROR")))
            return answer;
    }
}

void SimProcess::stop()
{
    // Makes a repeated stop() harmless, as the destructor calls it again.
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}
