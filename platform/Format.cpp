/*
 * Converts numbers, dates and times to and from text using one process-wide set of separators and
 * pictures. The settings sit behind a mutex that is not recursive, so the conversions fetch them
 * through the locking getters and hold no lock themselves. Parsing comes in a strict form that
 * returns nothing on bad input, on which the throwing and fall-back forms are built.
 */
#include "platform/Format.h"

#include "platform/Text.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <stdexcept>

namespace platform
{

Format& Format::instance()
{
    static Format format;
    return format;
}

Format::Format()
{
    // Read once, on the first instance() call. Only the first character of a separator is kept,
    // and the date and time pictures do not come from the locale.
    const QLocale system = QLocale::system();
    decimal_ = system.decimalPoint().isEmpty() ? QChar('.') : system.decimalPoint().at(0);
    thousand_ = system.groupSeparator().isEmpty() ? QChar(',') : system.groupSeparator().at(0);
}

QChar Format::decimalSeparator() const
{
    QMutexLocker lock(&mutex_);
    return decimal_;
}

QChar Format::thousandSeparator() const
{
    QMutexLocker lock(&mutex_);
    return thousand_;
}

QString Format::shortDateFormat() const
{
    QMutexLocker lock(&mutex_);
    return shortDate_;
}

QString Format::longTimeFormat() const
{
    QMutexLocker lock(&mutex_);
    return longTime_;
}

void Format::setDecimalSeparator(QChar c)
{
    QMutexLocker lock(&mutex_);
    decimal_ = c;
}

void Format::setThousandSeparator(QChar c)
{
    QMutexLocker lock(&mutex_);
    thousand_ = c;
}

void Format::setShortDateFormat(const QString& f)
{
    QMutexLocker lock(&mutex_);
    shortDate_ = f;
}

void Format::setLongTimeFormat(const QString& f)
{
    QMutexLocker lock(&mutex_);
    longTime_ = f;
}

// Exponent form starts at 1E+15 and below 0.0001: 0.00001 gives 1E-05. No thousand separators are
// written.
QString Format::floatToStr(double value) const
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // %.15g rounds to 15 significant digits, so 1.005 * 1000 prints as 1005.
    QString text = QString::asprintf("%.15G", value);
    // Leading zeros go only while two digits remain, so E+005 becomes E+05 and E+05 stays.
    if (text.contains('E')) {
        // The host writes exponents as E+NN / E-NN without padding beyond two digits.
        static const QRegularExpression exp(QStringLiteral("E([+-])0*(\\d\\d+)$"));
        text.replace(exp, QStringLiteral("E\\1\\2"));
    }
    // asprintf writes "." whatever the locale, so the process's separator is put in afterwards.
    text.replace('.', decimalSeparator());
    return text;
}

std::optional<double> Format::tryStrToFloat(const QString& text) const
{
    const QString t = Trim(text);
    if (t.isEmpty())
        return std::nullopt;
    const QChar sep = decimalSeparator();
    QString normal;
    normal.reserve(t.size());
    bool seenSep = false;
    for (QChar c : t) {
        if (c == sep) {
            if (seenSep)
                return std::nullopt;
            seenSep = true;
            normal += '.';
        } else if (c.isDigit() || c == '+' || c == '-' || c == 'e' || c == 'E') {
            normal += c;
        } else {
            return std::nullopt;
        }
    }
    // The loop checks single characters, this checks their order: "5." and ".5" pass, "." and
    // "+-5" do not. It also stops non-ASCII digits, which isDigit() lets through.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!number.match(normal).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = normal.toDouble(&ok);
    // Refuses a well-formed number that is too large for a double, such as 1E999.
    if (!ok)
        return std::nullopt;
    return v;
}

double Format::strToFloat(const QString& text) const
{
    if (auto v = tryStrToFloat(text))
        return *v;
    throw std::invalid_argument(
        QStringLiteral("'%1' is not a valid floating point value").arg(text).toStdString());
}

double Format::strToFloatDef(const QString& text, double fallback) const
{
    QString number = text;
    // With "," as the separator a lone "." counts as grouping too, so 1.5 is read as 15. With
    // another separator nothing is dropped, and a grouped 1,234.5 yields the fallback.
    if (decimalSeparator() == QLatin1Char(','))
        number.remove(QLatin1Char('.'));
    return tryStrToFloat(number).value_or(fallback);
}

std::optional<qint64> Format::tryStrToInt(const QString& text) const
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?\\d+$"));
    const QString t = Trim(text);
    if (!integer.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    // The digits may be well formed and still overflow: 9223372036854775808 gives nothing.
    if (!ok)
        return std::nullopt;
    return v;
}

QString Format::formatDateTime(const QString& picture, const QDateTime& dt)
{
    // Translate the host's picture letters into Qt's: "nn" is minutes, "mm" after an hour too.
    QString out;
    const QDate d = dt.date();
    const QTime t = dt.time();
    // Tells the two meanings of "m" apart. In "dd/mm/yyyy hh:mm" the first mm is the month and the
    // second, after hh, the minutes. The flag outlasts separators and falls once a minute field is
    // written.
    bool afterHour = false;
    for (qsizetype i = 0; i < picture.size();) {
        auto run = [&](QChar c) {
            qsizetype n = 0;
            while (i + n < picture.size() && picture[i + n].toLower() == c)
                ++n;
            return n;
        };
        const QChar c = picture[i].toLower();
        // At least 1, since the run starts with the character at i, so the loop always advances.
        qsizetype n = run(c);
        if (c == 'd') {
            out += n >= 2 ? QString::asprintf("%02d", d.day()) : QString::number(d.day());
        } else if (c == 'm' && !afterHour) {
            out += n >= 2 ? QString::asprintf("%02d", d.month()) : QString::number(d.month());
        } else if (c == 'm' || c == 'n') {
            out += n >= 2 ? QString::asprintf("%02d", t.minute()) : QString::number(t.minute());
            afterHour = false;
        } else if (c == 'y') {
            // Three or more letters give four digits, fewer the last two: 2024 becomes 24.
            out += n >= 3 ? QString::asprintf("%04d", d.year()) : QString::asprintf("%02d", d.year() % 100);
        } else if (c == 'h') {
            out += n >= 2 ? QString::asprintf("%02d", t.hour()) : QString::number(t.hour());
            afterHour = true;
        } else if (c == 's') {
            out += n >= 2 ? QString::asprintf("%02d", t.second()) : QString::number(t.second());
        } else if (c == 'z') {
            out += n >= 3 ? QString::asprintf("%03d", t.msec()) : QString::number(t.msec());
        } else {
            // Copied as it stands, one character at a time; there is no quoting for literal text.
            out += picture[i];
            n = 1;
        }
        i += n;
    }
    return out;
}

QString Format::dateToStr(const QDate& d) const
{
    return formatDateTime(shortDateFormat(), QDateTime(d, QTime(0, 0)));
}

QString Format::timeToStr(const QTime& t) const
{
    // The date is a filler that shows only if the time picture contains date letters.
    return formatDateTime(longTimeFormat(), QDateTime(QDate(2000, 1, 1), t));
}

QString Format::dateTimeToStr(const QDateTime& dt) const
{
    // Milliseconds count here: half a second past midnight still prints 00:00:00.
    if (dt.time() == QTime(0, 0))
        return dateToStr(dt.date());
    return dateToStr(dt.date()) + ' ' + timeToStr(dt.time());
}

std::optional<QDate> Format::tryStrToDate(const QString& text) const
{
    // Day, month and year in the order of the short date format, any non-digit as separator.
    static const QRegularExpression parts(QStringLiteral("^(\\d{1,2})\\D(\\d{1,2})\\D(\\d{2,4})$"));
    const auto m = parts.match(Trim(text));
    if (!m.hasMatch())
        return std::nullopt;
    int year = m.captured(3).toInt();
    // Two-digit years turn at 50: 49 is 2049, 50 is 1950. Three digits are taken as written.
    if (m.captured(3).size() <= 2)
        year += year < 50 ? 2000 : 1900;
    const QString f = shortDateFormat().toLower();
    // Only the order of the first "m" and "d" in the picture counts. 03/04/24 is 3 April with
    // dd/mm/yyyy and 4 March with mm/dd/yyyy.
    const bool monthFirst = f.indexOf('m') < f.indexOf('d');
    const int a = m.captured(1).toInt();
    const int b = m.captured(2).toInt();
    QDate d(year, monthFirst ? a : b, monthFirst ? b : a);
    // Refuses days the calendar lacks, such as 31/02.
    if (!d.isValid())
        return std::nullopt;
    return d;
}

} // namespace platform
