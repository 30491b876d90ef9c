/*
 * Checks how one field value converts to numbers, text, dates and bytes, without a database. Each
 * field is built from a column kind and a variant, and the reading method converts on demand. Text
 * forms depend on a format object shared by the process, so a test that changes it has to put it
 * back.
 */
#include "platform/Format.h"
#include "platform/db/Query.h"

#include <gtest/gtest.h>

using platform::db::Column;
using platform::db::Field;
using platform::db::FieldKind;

namespace
{

Field make(FieldKind kind, const QVariant& value)
{
    Column c;
    c.name = c.textName = QStringLiteral("F");
    c.kind = kind;
    return Field(c, value);
}

TEST(Field, AsIntegerRoundsHalfToEven)
{
    // Ties go to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2. Other values go
    // to the nearest integer.
    const std::pair<double, qint64> cases[]
        = { { 0.5, 0 }, { 1.5, 2 }, { 2.5, 2 }, { -2.5, -2 }, { 2.4999, 2 }, { 3.7, 4 } };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(make(FieldKind::Number, value).asInteger(), expected) << value;
}

TEST(Field, TextFormsFollowTheProcessFormat)
{
    auto& format = platform::Format::instance();
    const QChar separator = format.decimalSeparator();
    format.setDecimalSeparator(u',');
    // The product is slightly below 1005 in binary floating point; the text must not show that.
    EXPECT_EQ(make(FieldKind::Number, 1.005 * 1000).asString(), QStringLiteral("1005"));
    EXPECT_EQ(make(FieldKind::Number, 2.5).asString(), QStringLiteral("2,5"));
    EXPECT_EQ(make(FieldKind::Text, QStringLiteral("2,5")).asFloat(), 2.5);
    EXPECT_EQ(make(FieldKind::DateTime, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))).asString(),
        QStringLiteral("02/01/2026 03:04:05"));
    // A time of midnight is left out of the text.
    EXPECT_EQ(make(FieldKind::DateTime, QDateTime(QDate(2026, 1, 2), QTime(0, 0))).asString(),
        QStringLiteral("02/01/2026"));
    format.setDecimalSeparator(separator);
}

TEST(Field, DateTimesAndDayNumbersConvertBothWays)
{
    const QDateTime noon(QDate(1900, 1, 1), QTime(12, 0));
    // Day 0 is 30 December 1899, so 1 January 1900 is day 2 and noon adds 0.5.
    EXPECT_DOUBLE_EQ(make(FieldKind::DateTime, noon).asFloat(), 2.5); // the host's day numbers
    EXPECT_EQ(make(FieldKind::Number, 2.5).asDateTime(), noon);
    EXPECT_EQ(make(FieldKind::Text, QStringLiteral("2026-05-06 07:08:09")).asDateTime(),
        QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)));
}

TEST(Field, NullReadsAsEmptyZeroAndInvalid)
{
    const Field f = make(FieldKind::Number, QVariant());
    EXPECT_TRUE(f.isNull());
    EXPECT_EQ(f.asString(), QString());
    EXPECT_EQ(f.asFloat(), 0);
    EXPECT_EQ(f.asInteger(), 0);
    EXPECT_FALSE(f.asDateTime().isValid());
    EXPECT_TRUE(f.asBytes().isEmpty());
}

} // namespace
