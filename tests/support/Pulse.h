#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace testsupport
{

// A private PulseAudio server for one test program: one null sink (an output that plays into
// nothing, whose monitor source records what was played), reached only through its own socket.
// The constructor points this process's sound clients at it (PULSE_SERVER), so create it before
// the first use of Qt Multimedia.
class PrivatePulse
{
public:
    PrivatePulse();
    ~PrivatePulse();
    PrivatePulse(const PrivatePulse&) = delete;
    PrivatePulse& operator=(const PrivatePulse&) = delete;

    bool running() const { return ready_; }
    QString error() const { return error_; }
    QString server() const; // "unix:<socket>"
    static QString monitor() { return QStringLiteral("kavro_teste.monitor"); }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    bool ready_ = false;
    QString error_;
};

// Records the null sink's monitor (16-bit mono) until the peak level has reached `level` (0 to 1)
// and the sound has played out, or the timeout passes; returns the peak heard. `during` runs once
// recording has begun.
double peakWhile(const PrivatePulse& pulse, const std::function<void()>& during, double level, int timeoutMs);

} // namespace testsupport
