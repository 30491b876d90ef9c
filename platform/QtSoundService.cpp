/*
 * Plays sound files and a generated beep through Qt Multimedia. The public methods queue their
 * work through MainThread, so callers do not wait for the sound. The queued function first checks
 * for an output, then creates a player object that outlives the call and deletes itself from its
 * own signals.
 */
#include "platform/QtSoundService.h"

#include "platform/Log.h"
#include "platform/MainThread.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>
#include <QtMath>

namespace platform
{

namespace
{

constexpr int beepHz = 880;
constexpr int beepMs = 200;
constexpr int rampMs = 10; // fades in and out, so the tone starts and ends without a click

// The sound output, or a log line and the bell when the workstation has none.
bool hasOutput(const QString& what)
{
    if (!QMediaDevices::defaultAudioOutput().isNull())
        return true;
    qCInfo(lcSound).noquote() << "no sound output:" << what;
    QApplication::beep();
    return false;
}

// Builds the beep as 16-bit samples, the same value in each channel. At 44100 Hz that is 8820
// frames with ramps of 441: the envelope is 0 at frame 0, reaches 1 at frame 441, starts falling
// after frame 8378 and is 0 again at frame 8819. The peak is half of full scale.
QByteArray tone(const QAudioFormat& format)
{
    const int rate = format.sampleRate();
    const int frames = rate * beepMs / 1000;
    const int ramp = rate * rampMs / 1000;
    QByteArray data(frames * format.bytesPerFrame(), Qt::Uninitialized);
    auto* sample = reinterpret_cast<qint16*>(data.data());
    for (int i = 0; i < frames; ++i) {
        const double envelope = std::min({ 1.0, double(i) / ramp, double(frames - 1 - i) / ramp });
        const auto value = static_cast<qint16>(0.5 * 32767 * envelope * qSin(2 * M_PI * beepHz * i / rate));
        for (int c = 0; c < format.channelCount(); ++c)
            *sample++ = value;
    }
    return data;
}

void playTone()
{
    if (!hasOutput(QStringLiteral("beep")))
        return;
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    // Only the rate and channel count follow the device; the sample format stays Int16 because
    // tone() writes qint16 values.
    if (!output.isFormatSupported(format)) {
        format.setChannelCount(output.preferredFormat().channelCount());
        format.setSampleRate(output.preferredFormat().sampleRate());
    }
    // Freed when the tone has played out or the output failed.
    auto* sink = new QAudioSink(output, format, QCoreApplication::instance());
    // As a child of the sink the buffer lives as long as the playback reading from it, and goes
    // with it.
    auto* buffer = new QBuffer(sink);
    buffer->setData(tone(format));
    buffer->open(QIODevice::ReadOnly);
    QObject::connect(sink, &QAudioSink::stateChanged, sink, [sink](QAudio::State state) {
        if (state == QAudio::IdleState || state == QAudio::StoppedState) {
            // Running out of data is how the tone ends, so an underrun is not reported as a
            // failure.
            if (sink->error() != QAudio::NoError && sink->error() != QAudio::UnderrunError)
                qCWarning(lcSound) << "beep failed:" << sink->error();
            sink->deleteLater();
        }
    });
    sink->start(buffer);
}

void playFile(const QString& file)
{
    if (!hasOutput(file))
        return;
    // One effect per sound, freed when it stops; a file the effect cannot play only leaves a log line.
    auto* effect = new QSoundEffect(QCoreApplication::instance());
    QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        // A change to not playing while the source is still loading is not the end of the sound,
        // so the effect is kept.
        if (!effect->isPlaying() && effect->status() != QSoundEffect::Loading)
            effect->deleteLater();
    });
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect, file] {
        if (effect->status() == QSoundEffect::Error) {
            qCWarning(lcSound).noquote() << "cannot play" << file;
            effect->deleteLater();
        } else if (effect->status() == QSoundEffect::Ready) {
            effect->play();
        }
    });
    // The source is set last, with both handlers already connected, so that no status change is
    // missed.
    effect->setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
}

} // namespace

void QtSoundService::play(const QString& file)
{
    // A missing file, or a folder, gives the beep instead. The lambda below holds its own copy of
    // the name, as it runs after this call may have returned.
    if (!QFileInfo(file).isFile()) {
        beep();
        return;
    }
    MainThread::queue([file] { playFile(file); });
}

void QtSoundService::beep()
{
    MainThread::queue([] { playTone(); });
}

} // namespace platform
