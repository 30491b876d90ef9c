/*
 * Turns bound parameters into typed values for the database, and converts dates and numbers to and
 * from SQL text. WireValue::from() takes the declared type, or the one typeOf() finds, and
 * converts to it. SqlDateText writes dates in one fixed layout and reads that layout back, along
 * with variants carrying a T, a fraction or a UTC offset.
 */
#include "platform/db/WireValue.h"

#include <QTimeZone>
#include <charconv>
#include <cmath>

namespace platform::db
{

namespace
{

// Types not listed, QString among them, travel as text.
ParamType typeOf(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return ParamType::Float;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
        return ParamType::Integer;
    case QMetaType::QDate:
        return ParamType::Date;
    case QMetaType::QDateTime:
        return ParamType::DateTime;
    case QMetaType::QByteArray:
        return ParamType::Blob;
    default:
        return ParamType::String;
    }
}

// Sends 5.0 as integer 5 and 5.5 as a real. From 2^53 upwards neighbouring whole numbers share a
// double, so those stay real, as do NaN and the infinities.
WireValue fromFloat(double d)
{
    WireValue w;
    constexpr double exactLimit = 9007199254740992.0; // 2^53
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < exactLimit) {
        w.kind = WireValue::Kind::Integer;
        w.integer = static_cast<qint64>(d);
    } else {
        w.kind = WireValue::Kind::Real;
        w.real = d;
    }
    return w;
}

// Only ever sets ok to false, so several calls can share one flag that is tested once at the end.
// The length check comes first, which lets callers pass positions beyond a short text.
int digits(QStringView s, qsizetype from, qsizetype count, bool* ok)
{
    if (from + count > s.size()) {
        *ok = false;
        return 0;
    }
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        if (!s[i].isDigit()) {
            *ok = false;
            return 0;
        }
        value = value * 10 + s[i].digitValue();
    }
    return value;
}

// "+HH", "+HH:MM", "-HHMM": seconds east of UTC.
std::optional<int> parseOffset(QStringView s)
{
    if (s.isEmpty() || (s[0] != u'+' && s[0] != u'-'))
        return std::nullopt;
    bool ok = true;
    // For "-0330" the hours are 3 and rest is "30", giving -(10800 + 1800) = -12600; a colon
    // before the minutes is skipped.
    const int hours = digits(s, 1, 2, &ok);
    int minutes = 0;
    QStringView rest = s.mid(3);
    if (rest.startsWith(u':'))
        rest = rest.mid(1);
    if (!rest.isEmpty())
        minutes = digits(rest, 0, 2, &ok);
    if (!ok)
        return std::nullopt;
    const int seconds = hours * 3600 + minutes * 60;
    return s[0] == u'-' ? -seconds : seconds;
}

} // namespace

WireValue WireValue::from(const BoundValue& bound)
{
    WireValue w;
    const QVariant& v = bound.value;
    if (v.isNull() || !v.isValid())
        return w;
    // A declared type wins over the variant's own: a QDateTime bound as Date loses its time.
    const ParamType type = bound.type == ParamType::Unknown ? typeOf(v) : bound.type;
    switch (type) {
    case ParamType::Float:
        return fromFloat(v.toDouble());
    case ParamType::Integer:
        w.kind = Kind::Integer;
        w.integer = v.toLongLong();
        break;
    case ParamType::Date:
        w.kind = Kind::Date;
        w.date = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
        break;
    case ParamType::DateTime:
        w.kind = Kind::DateTime;
        w.dateTime = v.toDateTime();
        break;
    case ParamType::Blob:
        w.kind = Kind::Blob;
        w.bytes = v.toByteArray();
        break;
    case ParamType::String:
    case ParamType::Unknown:
        w.text = v.toString();
        w.kind = w.text.isEmpty() ? Kind::Null : Kind::Text;
        break;
    }
    // Text that does not convert to a date leaves an invalid one, which is sent as NULL.
    if ((w.kind == Kind::Date && !w.date.isValid()) || (w.kind == Kind::DateTime && !w.dateTime.isValid()))
        w.kind = Kind::Null;
    return w;
}

QString SqlDateText::canonical(const QDateTime& dt)
{
    // The database keeps local wall-clock times, as the server's sysdate() gives them.
    const QDateTime local = dt.timeSpec() == Qt::LocalTime ? dt : dt.toLocalTime();
    return canonical(local.date(), local.time());
}

// Written digit by digit: the locale-aware formatter costs a box several microseconds per date.
QString SqlDateText::canonical(QDate date, QTime time)
{
    // The template has four year digits, so other years go through Qt's formatter. An invalid date
    // has year 0 and comes out as empty text.
    if (date.year() < 1 || date.year() > 9999)
        return QDateTime(date, time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    char text[] = "0000-00-00 00:00:00";
    // Fills each field from its last digit backwards, so month 7 at position 5 writes '7' at 6,
    // then '0' at 5.
    const auto put = [&text](int at, int width, int value) {
        for (int i = at + width - 1; i >= at; --i, value /= 10)
            text[i] = char('0' + value % 10);
    };
    put(0, 4, date.year());
    put(5, 2, date.month());
    put(8, 2, date.day());
    put(11, 2, time.hour());
    put(14, 2, time.minute());
    put(17, 2, time.second());
    return QString::fromLatin1(text, sizeof text - 1);
}

QString SqlDateText::isoDate(const QDate& d)
{
    return canonical(d, QTime(0, 0)).left(10);
}

// Stricter than parse(): no T, fraction or offset. The size test makes the fixed positions valid
// to index, and parse() then refuses impossible dates such as "2024-02-30".
bool SqlDateText::looksCanonical(const QString& text)
{
    if (text.size() != 10 && text.size() != 19)
        return false;
    if (text.size() == 19 && (text[10] != u' ' || text[13] != u':' || text[16] != u':'))
        return false;
    return text[4] == u'-' && text[7] == u'-' && parse(text).has_value();
}

std::optional<QDateTime> SqlDateText::parse(const QString& text)
{
    QStringView s(text);
    bool ok = true;
    const QDate date(digits(s, 0, 4, &ok), digits(s, 5, 2, &ok), digits(s, 8, 2, &ok));
    // The size is tested before s[4] and s[7] are read; digits() has already coped with a short
    // text.
    if (!ok || s.size() < 10 || s[4] != u'-' || s[7] != u'-' || !date.isValid())
        return std::nullopt;
    if (s.size() == 10)
        return QDateTime(date, QTime(0, 0));
    if (s.size() < 19 || (s[10] != u' ' && s[10] != u'T'))
        return std::nullopt;
    int ms = 0;
    qsizetype i = 19;
    const QTime hms(digits(s, 11, 2, &ok), digits(s, 14, 2, &ok), digits(s, 17, 2, &ok));
    if (!ok || !hms.isValid())
        return std::nullopt;
    if (i < s.size() && s[i] == u'.') {
        // Each digit weighs a tenth of the one before: ".25" gives 2*100 + 5*10 = 250 ms. After
        // the third digit the scale is 0, so further digits are read but add nothing.
        int scale = 100;
        for (++i; i < s.size() && s[i].isDigit(); ++i, scale /= 10)
            ms += s[i].digitValue() * scale;
    }
    const QTime time = hms.addMSecs(ms);
    // Without an offset the time is taken as local already. With one, "12:00:00+02" means 10:00
    // UTC and is converted to local time.
    if (i == s.size())
        return QDateTime(date, time);
    const auto offset = parseOffset(s.mid(i));
    if (!offset)
        return std::nullopt;
    return QDateTime(date, time, QTimeZone(*offset)).toLocalTime();
}

QString plainNumberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Fixed notation writes no exponent, so 1e21 becomes a 1 and 21 zeros. The largest doubles
    // need 309 digits and the smallest over 320 characters, which this buffer holds.
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return QString::fromLatin1(buffer, r.ptr - buffer);
}

} // namespace platform::db
