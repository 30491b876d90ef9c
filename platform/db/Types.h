#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

namespace platform::db
{

// What a column holds, as the station reads it.
enum class FieldKind { Number, DateTime, Text, Blob };

// How a parameter is bound. Unknown takes the type from the QVariant.
enum class ParamType { Unknown, Float, Integer, String, Date, DateTime, Blob };

struct BoundValue {
    ParamType type = ParamType::Unknown;
    QVariant value; // a null QVariant binds SQL NULL; an empty text binds NULL too
};

// Parameter values keyed by the upper-cased parameter name (":Chave" and ":CHAVE" are one).
using ParamValues = QHash<QString, BoundValue>;

struct Column {
    QString name; // as the backend reported it, with _1, _2 ... on repeats; used in SQL sent back
    QString textName; // the text-facing name: upper case unless the statement quoted it
    FieldKind kind = FieldKind::Text;
};

// One statement's whole result, fetched eagerly.
struct ResultSet {
    QVector<Column> columns;
    QVector<QVector<QVariant>> rows; // numbers as double, date-times as QDateTime, texts as QString
    qint64 rowsAffected = 0;
};

} // namespace platform::db
