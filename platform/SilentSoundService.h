#pragma once

#include "platform/SoundService.h"

namespace platform
{

// Without a sound device (headless, tests): the sound becomes a log line.
class SilentSoundService : public SoundService
{
public:
    void play(const QString& file) override;
    void beep() override;
};

} // namespace platform
