#pragma once

#include <QString>
#include <memory>

namespace platform
{

// Plays the operator's alert sounds. Safe from any thread; failures are ignored (a sound is never
// worth an error). A file that does not exist becomes one system beep.
class SoundService
{
public:
    virtual ~SoundService() = default;
    virtual void play(const QString& file) = 0;
    virtual void beep() = 0;
    // The error sound: the file named by the setting "sound/error_file", a beep without one.
    void playError();

    static SoundService& instance(); // default: silent
    static void setInstance(std::unique_ptr<SoundService> service);
};

} // namespace platform
