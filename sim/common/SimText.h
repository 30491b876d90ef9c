#pragma once

#include <QByteArray>
#include <QString>

namespace sim
{

// Command-line texts with C escapes: \xNN, \r, \n, \t, \\ .
QByteArray unescape(const QString& text);

} // namespace sim
