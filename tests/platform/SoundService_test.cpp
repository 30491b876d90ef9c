#include "platform/QtSoundService.h"
#include "platform/RecordingSoundService.h"
#include "platform/Settings.h"
#include "tests/support/Pulse.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using namespace platform;

TEST(SoundService, ErrorSoundPlaysTheConfiguredFileOrBeeps)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath("Erro.wav");
    QFile f(wav);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    SoundService::setInstance(std::make_unique<RecordingSoundService>());
    auto& sound = dynamic_cast<RecordingSoundService&>(SoundService::instance());
    auto& settings = Settings::instance();

    settings.setValue("sound/error_file", wav);
    sound.playError();
    settings.setValue("sound/error_file", dir.filePath("missing.wav"));
    sound.playError();
    settings.remove("sound/error_file");
    sound.playError();
    EXPECT_EQ(sound.sounds(), (QStringList { "play " + wav, "beep", "beep" }));
    SoundService::setInstance(nullptr);
}

namespace
{

// A 16-bit mono WAV file of a tone.
void writeTone(const QString& path, int hz, int ms)
{
    const int rate = 22050;
    QByteArray samples;
    for (int i = 0; i < rate * ms / 1000; ++i) {
        const auto v = static_cast<qint16>(16000 * std::sin(2 * M_PI * hz * i / rate));
        samples.append(reinterpret_cast<const char*>(&v), 2);
    }
    QByteArray wav;
    const auto u32 = [&wav](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&wav](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    wav.append("RIFF");
    u32(36 + samples.size());
    wav.append("WAVEfmt ");
    u32(16);
    u16(1); // PCM
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(samples.size());
    wav.append(samples);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(wav);
}

} // namespace

// The service the host installs, heard on a real sound output: a private PulseAudio server whose
// null sink is recorded while each sound is asked for.
TEST(QtSoundService, TheFileTheErrorSoundAndTheBeepAreHeard)
{
    testsupport::PrivatePulse pulse; // before the first use of Qt Multimedia in this program
    ASSERT_TRUE(pulse.running()) << pulse.error().toStdString();
    QTemporaryDir dir;
    const QString wav = dir.filePath("Erro.wav");
    writeTone(wav, 440, 400);

    SoundService::setInstance(std::make_unique<QtSoundService>());
    SoundService& sound = SoundService::instance();
    auto& settings = Settings::instance();
    const std::pair<const char*, std::function<void()>> cases[] = {
        { "file", [&] { sound.play(wav); } },
        { "beep", [&] { sound.beep(); } },
        { "missing file: a beep", [&] { sound.play(dir.filePath("missing.wav")); } },
        { "error sound from the settings",
            [&] {
                settings.setValue("sound/error_file", wav);
                sound.playError();
            } },
        { "error sound without a file: a beep",
            [&] {
                settings.remove("sound/error_file");
                sound.playError();
            } },
        // A sound from another thread is played by the main thread.
        { "beep from a worker thread", [&] { std::thread([&] { sound.beep(); }).join(); } },
    };
    for (const auto& [what, ask] : cases) {
        // Silence first: nothing is left playing from the case before.
        EXPECT_LT(testsupport::peakWhile(
                      pulse, [] {}, 2, 700),
            0.02)
            << what;
        EXPECT_GT(testsupport::peakWhile(pulse, ask, 0.2, 5000), 0.2) << what;
    }
    settings.remove("sound/error_file");
    SoundService::setInstance(nullptr);
}
