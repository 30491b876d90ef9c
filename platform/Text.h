#pragma once

#include <QString>

namespace platform
{

// The host's trim: every character up to U+0020 (blanks and control characters) goes at both ends.
QString Trim(const QString& text);
QString TrimLeft(const QString& text);
QString TrimRight(const QString& text);

} // namespace platform
