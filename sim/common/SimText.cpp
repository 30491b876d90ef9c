/*
 * Turns backslash escapes in a Latin-1 text into the bytes they stand for, in one pass.
 */
#include "sim/common/SimText.h"

namespace sim
{

QByteArray unescape(const QString& text)
{
    const QByteArray in = text.toLatin1();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '\\' || i + 1 >= in.size()) {
            out += in[i];
            continue;
        }
        const char c = in[++i];
        // \x41 gives the byte 0x41. When no hex number follows, the switch below writes a plain x
        // and the loop goes on with the character after it.
        if (c == 'x' && i + 2 < in.size() + 1) {
            bool ok = false;
            const int v = in.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += char(v);
                i += 2;
                continue;
            }
        }
        switch (c) {
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace sim
