/*
 * Trims text at either end and renders raw bytes readable, without changing the input.
 */
#include "platform/Text.h"

namespace platform
{

namespace
{
// Covers control characters as well as the space; a no-break space (0xA0) stays.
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

QString Printable(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        // Unsigned, so that 0xE9 is not negative and becomes U+00E9, while 0x0A is written as
        // \x0a.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            text += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            text += QChar(u);
    }
    return text;
}

} // namespace platform
