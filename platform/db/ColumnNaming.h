#pragma once

#include "platform/db/Types.h"

#include <QSet>
#include <QStringList>

namespace platform::db
{

// Gives each reported column a unique name (repeats get _1, _2, ...) and its text-facing name:
// upper case, unless the statement wrote the name as a quoted identifier.
class ColumnNaming
{
public:
    static QVector<Column> name(
        const QStringList& reported, const QVector<FieldKind>& kinds, const QSet<QString>& quoted);
};

} // namespace platform::db
