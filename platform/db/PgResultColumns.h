#pragma once

#include "platform/db/ParameterParser.h"
#include "platform/db/Types.h"

#include <QByteArrayList>
#include <QHash>

typedef struct pg_result PGresult;

namespace platform::db
{

// The named columns of a statement's results, kept per statement text: the station runs the same
// statements box after box, and naming the columns of a wide row again for every result (upper
// case, repeats) cost more of the client than reading the row. A kept naming is used only while
// the result reports the same column names and types (a table changed under `select *` does not).
class PgResultColumns
{
public:
    QVector<Column> of(const PGresult* result, const ParsedSql& parsed);

private:
    struct Kept {
        QByteArrayList names;
        QVector<unsigned> types;
        QVector<Column> columns;
    };
    static bool matches(const Kept& kept, const PGresult* result);
    static constexpr qsizetype limit = 512;
    QHash<QString, Kept> kept_;
};

} // namespace platform::db
