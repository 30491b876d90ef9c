/*
 * Answers a message request without blocking: the text is logged, as a warning for error and
 * warning icons and as info otherwise, before defaultAnswer picks the result.
 */
#include "platform/HeadlessUiService.h"

#include "platform/Log.h"

namespace platform
{

MsgResult HeadlessUiService::showMessage(
    const QString& text, const QString& caption, MsgIcon icon, MsgButtons buttons)
{
    const QString line = caption.isEmpty() ? text : caption + QStringLiteral(": ") + text;
    if (icon == MsgIcon::Error || icon == MsgIcon::Warning)
        qCWarning(lcUi).noquote() << line;
    else
        qCInfo(lcUi).noquote() << line;
    return defaultAnswer(buttons);
}

} // namespace platform
