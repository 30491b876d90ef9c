#pragma once

#include "platform/UiService.h"

namespace platform
{

// Shows each message in a modal QMessageBox on the main thread; a worker's call waits for the answer.
class WidgetUiService : public UiService
{
public:
    MsgResult showMessage(const QString& text, const QString& caption = {}, MsgIcon icon = MsgIcon::None,
        MsgButtons buttons = MsgButtons::Ok) override;

private:
    static MsgResult showOnMainThread(
        const QString& text, const QString& caption, MsgIcon icon, MsgButtons buttons);
};

} // namespace platform
