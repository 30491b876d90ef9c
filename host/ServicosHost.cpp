#include "host/ServicosHost.h"

#include "platform/QtSoundService.h"
#include "platform/SoundService.h"
#include "platform/UiService.h"
#include "platform/WidgetUiService.h"

void instalarServicos(bool headless)
{
    if (!headless)
        platform::UiService::setInstance(std::make_unique<platform::WidgetUiService>());
    // Also headless: a station without a window still has its speaker for the error sound; without
    // a sound output the service writes a log line instead.
    platform::SoundService::setInstance(std::make_unique<platform::QtSoundService>());
}
