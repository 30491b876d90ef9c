#pragma once

#include <QByteArray>
#include <QString>

namespace platform
{

// The host's trim: every character up to U+0020 (blanks and control characters) goes at both ends.
QString Trim(const QString& text);
QString TrimLeft(const QString& text);
QString TrimRight(const QString& text);
// 8-bit text from outside as it can be logged and stored: control characters and DEL as \xNN.
QString Printable(const QByteArray& bytes);

} // namespace platform
