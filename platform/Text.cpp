#include "platform/Text.h"

namespace platform
{

namespace
{
bool isTrimmed(QChar c)
{
    return c.unicode() <= 0x20;
}
} // namespace

QString TrimLeft(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && isTrimmed(text[start]))
        ++start;
    return text.mid(start);
}

QString TrimRight(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && isTrimmed(text[end - 1]))
        --end;
    return text.left(end);
}

QString Trim(const QString& text)
{
    return TrimRight(TrimLeft(text));
}

} // namespace platform
