#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A simulator program (sim_scale, sim_reader, ...) started from the test's binary folder. start()
// waits for its "READY" line and keeps the "PTY", "TCP" and "CONTROL" lines it printed before.
class SimProcess
{
public:
    explicit SimProcess(const QString& program);
    ~SimProcess();

    bool start(const QStringList& arguments, int timeoutMs = 10000);
    QString ptyPath() const { return pty_; }
    quint16 tcpPort() const { return tcp_; }
    quint16 controlPort() const { return control_; }
    // Sends one command line and waits for its "OK"/"ERROR" answer; returns the answer line.
    QString command(const QString& line, int timeoutMs = 5000);
    // Every output line so far, with what has arrived meanwhile (does not wait).
    QStringList lines();
    // Waits for an output line starting with prefix; empty on timeout.
    QString waitForLine(const QString& prefix, int timeoutMs = 5000);
    void stop();

private:
    QString program_;
    QProcess process_;
    QStringList lines_;
    QString pty_;
    quint16 tcp_ = 0;
    quint16 control_ = 0;
};
