#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <optional>
#include <vector>

namespace platform
{

// What a message layout says of the bytes at the start of a buffer.
struct FrameCheck {
    enum Kind {
        Complete, // a whole message of `length` bytes
        Partial, // could still become one: wait for more
        Invalid, // a broken message of `length` bytes, or (length 0 or 1) a byte no message starts with
    };
    Kind kind = Invalid;
    qsizetype length = 0;
};

using FrameLayout = std::function<FrameCheck(QByteArrayView)>;

struct FramedMessage {
    QByteArray bytes;
    bool valid = true; // false: bytes that cannot be a message
};

// Cuts a byte stream (one connection's) into the messages of a layout, whatever the segments it
// arrived in. Blanks and control characters between messages are separators and are dropped.
// Broken messages and bytes that start no message are kept together, up to maxGarbage, and come
// out as one invalid message before the next good one (or on flush): garbage between two messages
// is one invalid message, and the stream goes on where the layout says the next message can start.
class MessageFramer
{
public:
    explicit MessageFramer(FrameLayout layout, qsizetype maxGarbage = 256);

    // Appends what the messages completed by these bytes, in stream order.
    void feed(QByteArrayView bytes, std::vector<FramedMessage>& out);
    // The peer went quiet or away: what is held (garbage and a cut message) as one invalid message.
    std::optional<FramedMessage> flush();
    bool holding() const { return !buffer_.isEmpty() || !garbage_.isEmpty(); }

    static bool isSeparator(char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; }

private:
    void process(std::vector<FramedMessage>& out);
    void emitGarbage(std::vector<FramedMessage>& out);

    FrameLayout layout_;
    qsizetype maxGarbage_;
    QByteArray buffer_; // begins where a message may begin
    QByteArray garbage_;
};

} // namespace platform
