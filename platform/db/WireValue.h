#pragma once

#include "platform/db/Types.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace platform::db
{

// A parameter reduced to what a backend can bind; both backends bind from this one form.
struct WireValue {
    enum class Kind { Null, Integer, Real, Text, Date, DateTime, Blob };
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double real = 0;
    QString text;
    QDate date; // Date
    QDateTime dateTime; // DateTime
    QByteArray bytes;

    // A float with an integral value becomes an integer; an empty text becomes null.
    static WireValue from(const BoundValue& bound);
};

// Date-time text as both backends exchange it.
class SqlDateText
{
public:
    // 'YYYY-MM-DD HH:MM:SS', the one stored form on SQLite.
    static QString canonical(const QDateTime& dt);
    static QString canonical(QDate date, QTime time);
    static QString isoDate(const QDate& d);
    // 'YYYY-MM-DD HH:MM:SS' exactly, or 'YYYY-MM-DD': what makes an untyped SQLite value a date.
    static bool looksCanonical(const QString& text);
    // Dates, date-times with optional fraction and offset (converted to local time); "T" allowed.
    static std::optional<QDateTime> parse(const QString& text);
};

// A number as PostgreSQL reads untyped text: no exponent, no trailing ".0".
QString plainNumberText(double value);

} // namespace platform::db
