#pragma once

#include "platform/SoundService.h"

namespace platform
{

// Plays through Qt Multimedia on the main thread; the beep is the application's beep.
class QtSoundService : public SoundService
{
public:
    void play(const QString& file) override;
    void beep() override;
};

} // namespace platform
