/*
 * Checks the trimming of text and the conversion of numbers and dates to and from text. The number
 * tests run once with a comma and once with a point as decimal separator. The fixture sets it on
 * the shared Format instance and puts the point back afterwards, so the date tests and others do
 * not inherit a comma.
 */
#include "platform/Format.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

using platform::Format;
using platform::Trim;

TEST(Trim, removesBlanksAndControlCharactersAtBothEndsOnly)
{
    struct Case {
        QString in, out;
    } cases[] = {
        { "", "" }, { "   ", "" },
        { "\x02"
          "0123456789\x03",
            "0123456789" },
        { "\r\n abc \t", "abc" }, { " a b ", "a b" },
        { QString("x") + QChar(0x1F) + "y", QString("x") + QChar(0x1F) + "y" },
        { QString(QChar(0xA0)) + "x", QString(QChar(0xA0)) + "x" }, // above U+0020: kept
    };
    for (const auto& c : cases)
        EXPECT_EQ(Trim(c.in), c.out) << c.in.toStdString();
}

class FormatSeparators : public ::testing::TestWithParam<char>
{
protected:
    void SetUp() override { Format::instance().setDecimalSeparator(QChar(GetParam())); }
    void TearDown() override { Format::instance().setDecimalSeparator('.'); }
    QString sep() const { return QString(QChar(GetParam())); }
};

TEST_P(FormatSeparators, numbersInGeneralFormWith15Digits)
{
    auto& f = Format::instance();
    // In binary the product falls just short of 1005, and rounding to 15 digits hides that; in the
    // same way 0.1 + 0.2 gives 0.3.
    EXPECT_EQ(f.floatToStr(1.005 * 1000), "1005");
    EXPECT_EQ(f.floatToStr(12.5), "12" + sep() + "5");
    EXPECT_EQ(f.floatToStr(-0.25), "-0" + sep() + "25");
    EXPECT_EQ(f.floatToStr(0), "0");
    EXPECT_EQ(f.floatToStr(0.1 + 0.2), "0" + sep() + "3");
}

TEST_P(FormatSeparators, textToNumberIsStrict)
{
    auto& f = Format::instance();
    // Blanks around the number are accepted, while the one inside "1 2" below is not.
    EXPECT_DOUBLE_EQ(*f.tryStrToFloat(" 12" + sep() + "5 "), 12.5);
    EXPECT_DOUBLE_EQ(*f.tryStrToFloat("-3"), -3);
    // The separator not in force must be refused, not skipped as a thousands mark.
    const QChar other = GetParam() == ',' ? '.' : ',';
    EXPECT_FALSE(f.tryStrToFloat(QString("12") + other + "5"));
    EXPECT_FALSE(f.tryStrToFloat("1 2"));
    EXPECT_FALSE(f.tryStrToFloat(""));
    EXPECT_FALSE(f.tryStrToFloat("abc"));
}

INSTANTIATE_TEST_SUITE_P(Separators, FormatSeparators, ::testing::Values(',', '.'));

TEST(FormatDates, shortDateAndMidnightRule)
{
    auto& f = Format::instance();
    EXPECT_EQ(f.dateToStr(QDate(2026, 3, 7)), "07/03/2026");
    EXPECT_EQ(f.dateTimeToStr(QDateTime(QDate(2026, 3, 7), QTime(0, 0))), "07/03/2026");
    EXPECT_EQ(f.dateTimeToStr(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 1))), "07/03/2026 09:05:01");
    // In this pattern mm is the month and nn the minutes: 12 and 04 here.
    EXPECT_EQ(
        Format::formatDateTime("dd/mm/yyyy hh:nn:ss:zzz", QDateTime(QDate(2026, 12, 1), QTime(23, 4, 5, 6))),
        "01/12/2026 23:04:05:006");
    EXPECT_EQ(f.tryStrToDate("7/3/2026"), QDate(2026, 3, 7));
    // A day that the month does not have is refused, not carried over into March.
    EXPECT_FALSE(f.tryStrToDate("31/02/2026"));
}
