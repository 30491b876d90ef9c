/*
 * Checks the rewriting of named parameters into the numbered placeholders of each backend. One
 * pass yields the new text, the parameter names and the identifiers written in double quotes. Text
 * inside quotes and comments has to come through untouched, even when it looks like a parameter.
 */
#include "platform/db/ParameterParser.h"

#include <gtest/gtest.h>

using platform::db::ParameterParser;

namespace
{

struct Case {
    const char* sql;
    const char* sqlite;
    const char* postgres;
    // Upper case, without the colon, in order of first appearance; a name's place in this list is
    // its placeholder number less one.
    QStringList names;
};

class ParameterParserCases : public ::testing::TestWithParam<Case>
{
};

TEST_P(ParameterParserCases, RewritesNamesOutsideLiteralsAndComments)
{
    const Case& c = GetParam();
    const auto lite = ParameterParser::parse(QString::fromUtf8(c.sql), ParameterParser::Style::Sqlite);
    const auto pg = ParameterParser::parse(QString::fromUtf8(c.sql), ParameterParser::Style::Postgres);
    EXPECT_EQ(lite.text, QString::fromUtf8(c.sqlite));
    EXPECT_EQ(pg.text, QString::fromUtf8(c.postgres));
    EXPECT_EQ(lite.names, c.names);
}

// In the first case :a and :A are one parameter and share number 1, while :B gets 2. ":10" is read
// as a whole name and not as ":1" with a 0 behind it. A "::" cast, a ":=" and a colon before a
// space are no parameters. A literal or comment left open runs to the end of the text, so nothing
// in it is replaced.
INSTANTIATE_TEST_SUITE_P(Statements, ParameterParserCases,
    ::testing::Values(Case { "select * from t where a = :a and b = :B and c = :A",
                          "select * from t where a = ?1 and b = ?2 and c = ?1",
                          "select * from t where a = $1 and b = $2 and c = $1", { "A", "B" } },
        Case { "where x = :1 or y = :10 or z = :1", "where x = ?1 or y = ?2 or z = ?1",
            "where x = $1 or y = $2 or z = $1", { "1", "10" } },
        Case { "select ':a', 'it''s :b', :c", "select ':a', 'it''s :b', ?1", "select ':a', 'it''s :b', $1",
            { "C" } },
        Case { "select \"a:b\" \"Q\"\"x\", :d", "select \"a:b\" \"Q\"\"x\", ?1",
            "select \"a:b\" \"Q\"\"x\", $1", { "D" } },
        Case { "select 1 -- :no\n, :yes /* :no\n :no */ , :yes", "select 1 -- :no\n, ?1 /* :no\n :no */ , ?1",
            "select 1 -- :no\n, $1 /* :no\n :no */ , $1", { "YES" } },
        Case { "select :v::numeric, x::text, :=, a : b", "select ?1::numeric, x::text, :=, a : b",
            "select $1::numeric, x::text, :=, a : b", { "V" } },
        Case { "select :código_1, :_x", "select ?1, ?2", "select $1, $2", { "CÓDIGO_1", "_X" } },
        Case { "select 'unterminated :x", "select 'unterminated :x", "select 'unterminated :x", {} },
        Case { "select 1 /* open :x", "select 1 /* open :x", "select 1 /* open :x", {} }));

TEST(ParameterParser, CollectsQuotedIdentifiersAsWritten)
{
    const auto parsed = ParameterParser::parse(
        QStringLiteral("select 1 \"Data\", 2 \"a\"\"b\", 'Lit' x"), ParameterParser::Style::Postgres);
    // The doubled quote is reduced to one; the single-quoted literal and the bare alias x are not
    // collected.
    EXPECT_EQ(parsed.quoted, (QSet<QString> { QStringLiteral("Data"), QStringLiteral("a\"b") }));
}

} // namespace
