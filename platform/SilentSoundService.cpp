/*
 * Writes each sound request to the debug log of lcSound and plays nothing.
 */
#include "platform/SilentSoundService.h"

#include "platform/Log.h"

namespace platform
{

void SilentSoundService::play(const QString& file)
{
    qCDebug(lcSound).noquote() << "sound:" << file;
}

void SilentSoundService::beep()
{
    qCDebug(lcSound) << "beep";
}

} // namespace platform
