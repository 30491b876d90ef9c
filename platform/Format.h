#pragma once

#include <QDate>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <optional>

namespace platform
{

// The process-wide number and date format the host's run time applies wherever a value becomes text
// without an explicit format. Separators come from the system locale; tests set them.
class Format
{
public:
    static Format& instance();

    QChar decimalSeparator() const;
    QChar thousandSeparator() const;
    QString shortDateFormat() const; // host notation: "dd/mm/yyyy"
    QString longTimeFormat() const; // host notation: "hh:nn:ss"
    void setDecimalSeparator(QChar c);
    void setThousandSeparator(QChar c);
    void setShortDateFormat(const QString& f);
    void setLongTimeFormat(const QString& f);

    // General form with 15 significant digits and the process's decimal separator.
    QString floatToStr(double value) const;
    // Strict: optional sign, digits, at most one decimal separator, optional exponent; blanks only
    // at the ends. Nothing on failure.
    std::optional<double> tryStrToFloat(const QString& text) const;
    double strToFloat(const QString& text) const; // throws std::invalid_argument with the host's text
    std::optional<qint64> tryStrToInt(const QString& text) const;
    // The host's conversion with a fall-back, for numbers as people type them: with "," as the
    // decimal separator, the "." grouping is dropped first (1.234,5 is 1234.5).
    double strToFloatDef(const QString& text, double fallback) const;

    QString dateToStr(const QDate& d) const;
    QString timeToStr(const QTime& t) const;
    // Short date plus long time; the time is left out at exactly midnight.
    QString dateTimeToStr(const QDateTime& dt) const;
    // Formats with the host's picture letters (dd, mm, yyyy, hh, nn, ss, zzz).
    static QString formatDateTime(const QString& picture, const QDateTime& dt);
    std::optional<QDate> tryStrToDate(const QString& text) const;

private:
    Format();
    mutable QMutex mutex_;
    QChar decimal_;
    QChar thousand_;
    QString shortDate_ = QStringLiteral("dd/mm/yyyy");
    QString longTime_ = QStringLiteral("hh:nn:ss");
};

} // namespace platform
