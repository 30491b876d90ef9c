/*
 * Replaces named parameters with numbered placeholders in one pass from left to right. At each
 * position parse() decides what starts there: quoted text, comments and the two colons of a cast
 * are copied whole, a parameter is replaced, and anything else is copied one character at a time.
 * A literal or comment that is not closed runs to the end of the text.
 */
#include "platform/db/ParameterParser.h"

namespace platform::db
{

namespace
{

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Index just past a literal that opens at `from` with `quote`; a doubled quote is an escaped one.
qsizetype skipQuoted(const QString& sql, qsizetype from, QChar quote)
{
    qsizetype i = from + 1;
    while (i < sql.size()) {
        if (sql[i] == quote) {
            if (i + 1 < sql.size() && sql[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return sql.size();
}

qsizetype skipComment(const QString& sql, qsizetype from)
{
    if (sql[from] == u'-') {
        const qsizetype eol = sql.indexOf(u'\n', from);
        return eol < 0 ? sql.size() : eol;
    }
    const qsizetype end = sql.indexOf(QStringLiteral("*/"), from + 2);
    return end < 0 ? sql.size() : end + 2;
}

bool opensComment(const QString& sql, qsizetype i)
{
    if (i + 1 >= sql.size())
        return false;
    return (sql[i] == u'-' && sql[i + 1] == u'-') || (sql[i] == u'/' && sql[i + 1] == u'*');
}

QString placeholder(ParameterParser::Style style, qsizetype number)
{
    return (style == ParameterParser::Style::Sqlite ? QStringLiteral("?") : QStringLiteral("$"))
        + QString::number(number);
}

} // namespace

ParsedSql ParameterParser::parse(const QString& sql, Style style)
{
    ParsedSql out;
    out.text.reserve(sql.size() + 8);
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql[i];
        qsizetype end = i + 1;
        if (c == u'\'' || c == u'"') {
            end = skipQuoted(sql, i, c);
            if (c == u'"') {
                // The end lies just past the closing quote: for "ab" at 0 it is 4, and a length of
                // 4 - 0 - 2 leaves ab.
                QString ident = sql.mid(i + 1, end - i - 2);
                out.quoted.insert(ident.replace(QStringLiteral("\"\""), QStringLiteral("\"")));
            }
        } else if (opensComment(sql, i)) {
            end = skipComment(sql, i);
        } else if (c == u':' && i + 1 < sql.size() && sql[i + 1] == u':') {
            // Both colons are passed at once; otherwise the second one in x::date would start a
            // parameter named DATE.
            end = i + 2;
        } else if (c == u':' && i + 1 < sql.size() && isNameChar(sql[i + 1])) {
            while (end < sql.size() && isNameChar(sql[end]))
                ++end;
            const QString name = sql.mid(i + 1, end - i - 1).toUpper();
            // Names are compared in upper case: :id, :lot and :ID become $1, $2 and $1, with ID
            // and LOT as the names.
            qsizetype index = out.names.indexOf(name);
            if (index < 0) {
                out.names.append(name);
                index = out.names.size() - 1;
            }
            out.text += placeholder(style, index + 1);
            i = end;
            continue;
        }
        out.text += QStringView(sql).mid(i, end - i);
        i = end;
    }
    return out;
}

bool ParameterParser::isCommit(const QString& sql)
{
    QString s = sql.trimmed();
    if (s.endsWith(u';'))
        s.chop(1);
    // The second trim lets "commit ;" match as well.
    return s.trimmed().compare(QLatin1String("commit"), Qt::CaseInsensitive) == 0;
}

} // namespace platform::db
