/*
 * Stands in for a message display: showMessage() records the message, wakes waiting threads and
 * returns at once with a scripted or default answer. One mutex guards both the messages and the
 * answers.
 */
#include "platform/RecordingUiService.h"

#include <QDeadlineTimer>

namespace platform
{

MsgResult RecordingUiService::showMessage(
    const QString& text, const QString& caption, MsgIcon icon, MsgButtons buttons)
{
    QMutexLocker lock(&mutex_);
    messages_.append({ text, caption, icon, buttons });
    changed_.wakeAll();
    // With two scripted answers, a third message gets the default for its buttons.
    if (answers_.empty())
        return defaultAnswer(buttons);
    const MsgResult answer = answers_.front();
    answers_.pop_front();
    return answer;
}

void RecordingUiService::scriptAnswer(MsgResult answer)
{
    QMutexLocker lock(&mutex_);
    answers_.push_back(answer);
}

QList<RecordingUiService::Message> RecordingUiService::messages() const
{
    QMutexLocker lock(&mutex_);
    return messages_;
}

QStringList RecordingUiService::texts() const
{
    QMutexLocker lock(&mutex_);
    QStringList out;
    for (const auto& m : messages_)
        out << m.text;
    return out;
}

void RecordingUiService::clear()
{
    QMutexLocker lock(&mutex_);
    messages_.clear();
    // Unused answers go too, so they cannot leak into later messages.
    answers_.clear();
}

bool RecordingUiService::waitForCount(qsizetype count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&mutex_);
    // wait() releases the mutex so that showMessage() can record. The deadline covers the whole
    // wait, not each wake-up, and the count is checked once more on timeout.
    while (messages_.size() < count) {
        if (!changed_.wait(&mutex_, deadline))
            return messages_.size() >= count;
    }
    return true;
}

} // namespace platform
