#pragma once

#include "platform/UiService.h"

#include <QList>
#include <QMutex>
#include <QWaitCondition>
#include <deque>

namespace platform
{

// For tests: keeps every message shown, from any thread, and answers from a script (then the
// default answer).
class RecordingUiService : public UiService
{
public:
    struct Message {
        QString text;
        QString caption;
        MsgIcon icon = MsgIcon::None;
        MsgButtons buttons = MsgButtons::Ok;
    };

    MsgResult showMessage(const QString& text, const QString& caption = {}, MsgIcon icon = MsgIcon::None,
        MsgButtons buttons = MsgButtons::Ok) override;

    void scriptAnswer(MsgResult answer); // answers in the order given, one per message
    QList<Message> messages() const;
    QStringList texts() const;
    void clear();
    // Waits until at least count messages were recorded; false on timeout.
    bool waitForCount(qsizetype count, int timeoutMs) const;

private:
    mutable QMutex mutex_;
    mutable QWaitCondition changed_;
    QList<Message> messages_;
    std::deque<MsgResult> answers_;
};

} // namespace platform
