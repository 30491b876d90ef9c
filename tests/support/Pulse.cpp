/*
 * Runs a separate PulseAudio daemon for a test program and measures how loud its output gets. The
 * constructor starts the daemon, waits for its startup message and only then points PULSE_SERVER
 * at its socket. peakWhile() needs that daemon running: it records the null sink's monitor with
 * parec, triggers the sound once samples flow, and follows them until the sound is over. Both
 * waits go through waitOnOutput(), which keeps the Qt event loop turning meanwhile.
 */
#include "tests/support/Pulse.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

namespace testsupport
{

namespace
{

constexpr int kStartTimeoutMs = 20000;
constexpr int kRate = 22050;
constexpr int kQuietMs = 300;
constexpr int kWhisper = 300; // about 1 % of full scale

// Runs the event loop until `done` holds after one of the process's output signals, or the timeout.
// `done` consumes the output it reads, so it is asked once per signal.
bool waitOnOutput(QProcess& process, bool errorChannel, const std::function<bool()>& done, int timeoutMs)
{
    // Asked once before waiting, as output that is already buffered may have sent its signal
    // earlier and no further one need come.
    bool ok = done();
    if (ok)
        return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto check = [&] {
        ok = done();
        if (ok)
            loop.quit();
    };
    // The loop serves as context object, so the connection ends with it and `check` cannot run
    // after its captured locals are gone.
    QObject::connect(&process,
        errorChannel ? &QProcess::readyReadStandardError : &QProcess::readyReadStandardOutput, &loop, check);
    // A process that ends stops the wait early, and the result of the last check stands.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    loop.exec();
    return ok;
}

} // namespace

PrivatePulse::PrivatePulse()
{
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Home, runtime and configuration folders all lie in dir_, which keeps the daemon away from
    // the user's own sound settings and sockets.
    env.insert(QStringLiteral("HOME"), dir_.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
    env.remove(QStringLiteral("PULSE_SERVER"));
    daemon_.setProcessEnvironment(env);
    // "-n" skips the default startup script, so the two modules given with -L are the ones loaded.
    // In the foreground the daemon stays a child that QProcess can stop, and the info log level
    // brings out the startup line awaited below.
    daemon_.start(QStringLiteral("pulseaudio"),
        { QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
            QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"),
            QStringLiteral("--log-level=info"), QStringLiteral("-L"),
            QStringLiteral("module-null-sink sink_name=kavro_teste"), QStringLiteral("-L"),
            QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=%1")
                .arg(dir_.filePath(QStringLiteral("native"))) });
    QString log;
    ready_ = waitOnOutput(
        daemon_, true,
        [&] {
            // Collected across signals, since a read may end in mid-line; the tail also goes into
            // the error message.
            log += QString::fromLocal8Bit(daemon_.readAllStandardError());
            return log.contains(QLatin1String("Daemon startup complete"));
        },
        kStartTimeoutMs);
    if (!ready_) {
        error_
            = QStringLiteral("pulseaudio did not start: %1 %2").arg(daemon_.errorString(), log.right(2000));
        return;
    }
    qputenv("PULSE_SERVER", server().toUtf8());
}

PrivatePulse::~PrivatePulse()
{
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        // Five seconds to end politely, then a kill; the wait that follows lets the process be
        // gone before its folder is removed.
        if (!daemon_.waitForFinished(5000))
            daemon_.kill();
        daemon_.waitForFinished(5000);
    }
}

QString PrivatePulse::server() const
{
    return QStringLiteral("unix:") + dir_.filePath(QStringLiteral("native"));
}

double peakWhile(const PrivatePulse& pulse, const std::function<void()>& during, double level, int timeoutMs)
{
    QProcess recorder;
    recorder.start(QStringLiteral("parec"),
        { QStringLiteral("--server=") + pulse.server(), QStringLiteral("--device=") + PrivatePulse::monitor(),
            QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(kRate),
            QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20") });
    QByteArray pending;
    int peak = 0;
    qsizetype quiet = 0; // samples since the last one above a whisper
    const auto read = [&] {
        pending += recorder.readAllStandardOutput();
        // A read can end in the middle of a 16-bit sample. With 5 bytes pending, 4 are used as two
        // samples and the last byte waits for the next call.
        const qsizetype whole = pending.size() / 2 * 2;
        const auto* samples = reinterpret_cast<const qint16*>(pending.constData());
        for (qsizetype i = 0; i < whole / 2; ++i) {
            // Widened to int first, because the absolute value of -32768 does not fit in 16 bits.
            const int sample = std::abs(int(samples[i]));
            peak = std::max(peak, sample);
            quiet = sample > kWhisper ? 0 : quiet + 1;
        }
        pending.remove(0, whole);
        return whole > 0;
    };
    // The monitor streams silence while nothing plays: its first bytes say that recording has begun.
    bool recording = waitOnOutput(recorder, false, read, kStartTimeoutMs);
    // If no sample arrived in time, `during` is not run and the result is 0.
    if (recording) {
        during();
        waitOnOutput(
            recorder, false,
            [&] {
                // Both conditions are needed, as the silence before the sound also counts as
                // quiet. For level 0.5 the peak must reach 16384, and 300 ms of quiet are 6615
                // samples.
                read();
                // Heard, and played out: the next recording starts in silence.
                return peak >= level * 32767 && quiet >= kRate * kQuietMs / 1000;
            },
            timeoutMs);
    }
    recorder.terminate();
    recorder.waitForFinished(5000);
    // After a timeout this is still the highest peak heard, so the caller has to compare it with
    // its level.
    return peak / 32767.0;
}

} // namespace testsupport
