#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal pair for serial tests: the code under test opens slavePath() as its serial
// device, the test plays the device on the master side. Both ends are raw (no echo, no line
// discipline), and the slave stays open here so the master never sees a hang-up between opens.
class Pty
{
public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    QString slavePath() const { return slavePath_; }
    int masterFd() const { return master_; }
    void write(const QByteArray& bytes);
    // Whatever the other side wrote, waiting up to timeoutMs for the first byte and until minBytes
    // arrived (or the time is up).
    QByteArray read(int timeoutMs, int minBytes = 1);
    // Closes the master side: the slave sees the device gone, as when an adapter is unplugged.
    void hangUp();

private:
    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
};
