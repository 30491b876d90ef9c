#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace platform::db
{

// A statement with its named parameters replaced by the backend's numbered placeholders.
struct ParsedSql {
    QString text;
    QStringList names; // upper case, in order of first occurrence; placeholder n is names[n-1]
    QSet<QString> quoted; // identifiers written in double quotes, as written
};

// Finds ":name" parameters (also ":1") outside string literals, quoted identifiers and comments;
// "::" is a cast, ":=" an assignment. Every occurrence of a name maps to one placeholder.
class ParameterParser
{
public:
    enum class Style { Sqlite, Postgres }; // ?NNN or $n

    static ParsedSql parse(const QString& sql, Style style);
    // A bare COMMIT, with or without its semicolon.
    static bool isCommit(const QString& sql);
};

} // namespace platform::db
