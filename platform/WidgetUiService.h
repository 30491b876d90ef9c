#pragma once

#include "platform/UiService.h"

#include <functional>

class QWidget;

namespace platform
{

// Shows each message in a QMessageBox on the main thread. The operator's own actions and every
// question get a modal box; a worker's plain message (Ok only) gets a box that stays open beside the
// window while the worker goes on at once, so an unattended line never waits for a click.
class WidgetUiService : public UiService
{
public:
    MsgResult showMessage(const QString& text, const QString& caption = {}, MsgIcon icon = MsgIcon::None,
        MsgButtons buttons = MsgButtons::Ok) override;

    // Main thread: shows the window make() builds, without waiting, and frees it when it is closed;
    // while one with the same key is still open it is raised instead, so a fault that repeats on
    // every box leaves one window, not a pile.
    static void showNotice(const QString& key, const std::function<QWidget*()>& make);

private:
    static MsgResult showOnMainThread(
        const QString& text, const QString& caption, MsgIcon icon, MsgButtons buttons);
};

} // namespace platform
