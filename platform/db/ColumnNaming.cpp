/*
 * Builds one Column for each reported name, in the same order, resolving repeated names from left
 * to right.
 */
#include "platform/db/ColumnNaming.h"

namespace platform::db
{

QVector<Column> ColumnNaming::name(
    const QStringList& reported, const QVector<FieldKind>& kinds, const QSet<QString>& quoted)
{
    QVector<Column> columns;
    columns.reserve(reported.size());
    QSet<QString> taken; // upper case: fields are looked up case-insensitively
    for (qsizetype i = 0; i < reported.size(); ++i) {
        const QString& base = reported[i];
        QString unique = base;
        // Reported ID, id, ID become ID, id_1, ID_2: the test ignores case, the suffix follows the
        // column's own spelling.
        for (int n = 1; taken.contains(unique.toUpper()); ++n)
            unique = base + u'_' + QString::number(n);
        taken.insert(unique.toUpper());
        Column column;
        column.name = unique;
        column.textName = quoted.contains(base) ? unique : unique.toUpper();
        // Columns beyond the end of kinds count as Text.
        column.kind = kinds.value(i, FieldKind::Text);
        columns.append(column);
    }
    return columns;
}

} // namespace platform::db
