/*
 * Holds the one process-wide sound service, created silent on first use and replaceable through
 * setInstance(); playError() picks between its play() and beep() from the settings.
 */
#include "platform/SoundService.h"

#include "platform/Settings.h"
#include "platform/SilentSoundService.h"

#include <QMutex>

namespace platform
{

namespace
{
QMutex instanceMutex;
// Call with instanceMutex held, since setInstance() may swap the pointer.
std::unique_ptr<SoundService>& current()
{
    static std::unique_ptr<SoundService> service = std::make_unique<SilentSoundService>();
    return service;
}
} // namespace

void SoundService::playError()
{
    const QString file = Settings::instance().value(QStringLiteral("sound/error_file")).toString();
    if (file.isEmpty())
        beep();
    else
        play(file);
}

SoundService& SoundService::instance()
{
    QMutexLocker lock(&instanceMutex);
    return *current();
}

void SoundService::setInstance(std::unique_ptr<SoundService> service)
{
    QMutexLocker lock(&instanceMutex);
    // Null brings back the silent service, so instance() always has an object to return.
    current() = service ? std::move(service) : std::make_unique<SilentSoundService>();
}

} // namespace platform
