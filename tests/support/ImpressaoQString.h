#pragma once

#include <QString>
#include <ostream>

// Failure messages show texts, not their characters' codes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
