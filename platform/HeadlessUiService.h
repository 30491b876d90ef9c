#pragma once

#include "platform/UiService.h"

namespace platform
{

// Without a window nobody can answer: the message becomes a log line and the default answer holds.
class HeadlessUiService : public UiService
{
public:
    MsgResult showMessage(const QString& text, const QString& caption = {}, MsgIcon icon = MsgIcon::None,
        MsgButtons buttons = MsgButtons::Ok) override;
};

} // namespace platform
