#pragma once

#include "platform/SoundService.h"

namespace platform
{

// Plays through Qt Multimedia on the default sound output, on the main thread: a file through a
// sound effect, the beep as a short tone, as a workstation's speaker gives them. Without a sound
// output both become a log line and the window system's bell.
class QtSoundService : public SoundService
{
public:
    void play(const QString& file) override;
    void beep() override;
};

} // namespace platform
