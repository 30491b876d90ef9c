/*
 * Cuts messages out of a byte stream by asking the layout about the front of buffer_ until it is
 * empty or holds only a partial message. Rejected bytes move to garbage_, which goes out ahead of
 * the next good message, so the output keeps stream order.
 */
#include "platform/MessageFramer.h"

#include <algorithm>
#include <utility>

namespace platform
{

namespace
{
// A layout that keeps saying "partial" is wrong; the buffer stays bounded all the same.
constexpr qsizetype kLongestPartial = 4096;
} // namespace

MessageFramer::MessageFramer(FrameLayout layout, qsizetype maxGarbage)
    : layout_(std::move(layout))
    , maxGarbage_(maxGarbage > 0 ? maxGarbage : 1)
{
}

void MessageFramer::feed(QByteArrayView bytes, std::vector<FramedMessage>& out)
{
    buffer_.append(bytes.data(), bytes.size());
    process(out);
}

void MessageFramer::process(std::vector<FramedMessage>& out)
{
    while (!buffer_.isEmpty()) {
        if (isSeparator(buffer_.front())) {
            // Between messages a separator is nothing; inside a run of garbage it is part of it.
            if (!garbage_.isEmpty())
                garbage_.append(buffer_.front());
            buffer_.remove(0, 1);
            continue;
        }
        const FrameCheck check = layout_(QByteArrayView(buffer_));
        // A Complete whose length is 0 or exceeds the held bytes is not believed; it falls through
        // and costs one byte.
        if (check.kind == FrameCheck::Complete && check.length > 0 && check.length <= buffer_.size()) {
            emitGarbage(out);
            out.push_back({ buffer_.left(check.length), true });
            buffer_.remove(0, check.length);
            continue;
        }
        if (check.kind == FrameCheck::Partial && buffer_.size() < kLongestPartial)
            return;
        // At least one byte goes each turn, so the loop ends. With 20 bytes held, an Invalid
        // length of 0 takes 1 byte and one of 300 takes 20.
        const qsizetype broken
            = check.kind == FrameCheck::Invalid ? std::clamp<qsizetype>(check.length, 1, buffer_.size()) : 1;
        garbage_.append(buffer_.left(broken));
        buffer_.remove(0, broken);
        // The limit is checked after appending, so 250 bytes of garbage plus a broken message of
        // 20 come out as 270 with a limit of 256.
        if (garbage_.size() >= maxGarbage_)
            emitGarbage(out);
    }
}

namespace
{
QByteArray withoutTrailingSeparators(QByteArray bytes)
{
    while (!bytes.isEmpty() && MessageFramer::isSeparator(bytes.back()))
        bytes.chop(1);
    return bytes;
}
} // namespace

void MessageFramer::emitGarbage(std::vector<FramedMessage>& out)
{
    if (!garbage_.isEmpty())
        out.push_back({ withoutTrailingSeparators(std::exchange(garbage_, {})), false });
}

std::optional<FramedMessage> MessageFramer::flush()
{
    // Garbage comes first because it arrived before what is still in buffer_.
    const QByteArray held
        = withoutTrailingSeparators(std::exchange(garbage_, {}) + std::exchange(buffer_, {}));
    if (held.isEmpty())
        return std::nullopt;
    return FramedMessage { held, false };
}

} // namespace platform
