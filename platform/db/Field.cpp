/*
 * Converts a field's stored variant to the type the caller asks for. The accessors switch on the
 * variant's actual type; asInteger falls back on asFloat, and asBytes on asString, for what they
 * do not handle themselves. A null value gives an empty text, zero or an invalid date-time, not an
 * error.
 */
#include "platform/Format.h"
#include "platform/db/Query.h"
#include "platform/db/WireValue.h"

#include <cmath>

namespace platform::db
{

namespace
{

// The host's date-time numbers: days since 1899-12-30, the time as the fraction.
const QDate dayZero(1899, 12, 30);

double dayNumber(const QDateTime& dt)
{
    // 1900-01-01 06:00 gives 2.25: two whole days plus 21600000 / 86400000.
    return double(dayZero.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

QDateTime fromDayNumber(double days)
{
    // Rounding down, not towards zero, keeps the time part positive before day zero: -1.25 is day
    // -2 plus 0.75, so 1899-12-28 18:00.
    const double whole = std::floor(days);
    const auto ms = qint64(std::llround((days - whole) * 86400000.0));
    // Adding the milliseconds to midnight lets a fraction that rounds up to 86400000 roll into the
    // next day.
    return QDateTime(dayZero.addDays(qint64(whole)), QTime(0, 0)).addMSecs(ms);
}

} // namespace

QString Field::asString() const
{
    switch (value_.typeId()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::Double:
        return Format::instance().floatToStr(value_.toDouble());
    case QMetaType::QDateTime:
        return Format::instance().dateTimeToStr(value_.toDateTime());
    case QMetaType::QByteArray:
        return QString::fromUtf8(value_.toByteArray());
    default:
        return value_.isNull() ? QString() : value_.toString();
    }
}

double Field::asFloat() const
{
    switch (value_.typeId()) {
    case QMetaType::UnknownType:
        return 0;
    case QMetaType::QDateTime:
        return dayNumber(value_.toDateTime());
    case QMetaType::QString: {
        const QString text = value_.toString();
        return text.isEmpty() ? 0 : Format::instance().strToFloat(text);
    }
    default:
        return value_.isNull() ? 0 : value_.toDouble();
    }
}

qint64 Field::asInteger() const
{
    if (value_.typeId() == QMetaType::QString) {
        if (const auto n = Format::instance().tryStrToInt(value_.toString()))
            return *n;
    }
    return qint64(std::nearbyint(asFloat())); // the default rounding mode: half to even
}

QDateTime Field::asDateTime() const
{
    switch (value_.typeId()) {
    case QMetaType::QDateTime:
        return value_.toDateTime();
    case QMetaType::Double:
        return fromDayNumber(value_.toDouble());
    case QMetaType::QString: {
        const QString text = value_.toString();
        // The SQL form is tried before the host's date format, which yields midnight; text that
        // fits neither gives an invalid date-time.
        if (const auto dt = SqlDateText::parse(text))
            return *dt;
        if (const auto d = Format::instance().tryStrToDate(text))
            return QDateTime(*d, QTime(0, 0));
        return {};
    }
    default:
        return {};
    }
}

QByteArray Field::asBytes() const
{
    if (value_.typeId() == QMetaType::QByteArray)
        return value_.toByteArray();
    return asString().toUtf8();
}

} // namespace platform::db
