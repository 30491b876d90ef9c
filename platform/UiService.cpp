/*
 * Keeps one process-wide message service behind a mutex, starting with a HeadlessUiService and
 * going back to one when setInstance is given null.
 */
#include "platform/UiService.h"

#include "platform/HeadlessUiService.h"

#include <QMutex>

namespace platform
{

namespace
{
QMutex instanceMutex;
std::unique_ptr<UiService>& current()
{
    static std::unique_ptr<UiService> service = std::make_unique<HeadlessUiService>();
    return service;
}
} // namespace

UiService& UiService::instance()
{
    QMutexLocker lock(&instanceMutex);
    // The lock ends with this return, so no caller may keep the reference across setInstance,
    // which destroys the previous service.
    return *current();
}

void UiService::setInstance(std::unique_ptr<UiService> service)
{
    QMutexLocker lock(&instanceMutex);
    current() = service ? std::move(service) : std::make_unique<HeadlessUiService>();
}

MsgResult defaultAnswer(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel:
        return MsgResult::Yes;
    case MsgButtons::Ok:
    case MsgButtons::OkCancel:
        break;
    }
    return MsgResult::Ok;
}

} // namespace platform
