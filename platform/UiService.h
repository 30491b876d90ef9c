#pragma once

#include <QString>
#include <memory>

namespace platform
{

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgResult { Ok, Cancel, Yes, No };

// Every message to the operator goes through this, so a window, a service without a window and a
// test each decide how a message is shown.
class UiService
{
public:
    virtual ~UiService() = default;
    // Safe from any thread. A worker's question waits for its answer; a worker's plain message (Ok
    // only) never holds the worker: it is logged and shown while the worker goes on.
    virtual MsgResult showMessage(const QString& text, const QString& caption = {},
        MsgIcon icon = MsgIcon::None, MsgButtons buttons = MsgButtons::Ok)
        = 0;
    static UiService& instance(); // default: headless (logs, answers Ok/Yes)
    static void setInstance(std::unique_ptr<UiService> service);
};

// The answer a person who just presses Enter gives: Ok, or Yes when asked a question.
MsgResult defaultAnswer(MsgButtons buttons);

} // namespace platform
