#include "platform/RecordingSoundService.h"
#include "platform/Settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
