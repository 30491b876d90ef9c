/*
 * Turns the header of a libpq result into named, typed columns. A kept entry is used only after
 * matches() has compared it with the result; otherwise a new one is built and takes its place
 * under the statement text.
 */
#include "platform/db/PgResultColumns.h"

#include "platform/db/ColumnNaming.h"
#include "platform/db/PgTypes.h"

#include <cstring>
#include <libpq-fe.h>

namespace platform::db
{

QVector<Column> PgResultColumns::of(const PGresult* result, const ParsedSql& parsed)
{
    if (const auto it = kept_.constFind(parsed.text); it != kept_.constEnd() && matches(*it, result))
        return it->columns;
    Kept kept;
    QStringList names;
    QVector<FieldKind> kinds;
    for (int c = 0; c < PQnfields(result); ++c) {
        kept.names.append(QByteArray(PQfname(result, c)));
        kept.types.append(PQftype(result, c));
        names.append(QString::fromUtf8(kept.names.back()));
        kinds.append(pgFieldKind(kept.types.back()));
    }
    kept.columns = ColumnNaming::name(names, kinds, parsed.quoted);
    // A full map is emptied whole, and it happens before the insert, so the entry being returned
    // is not lost with the others.
    if (kept_.size() >= limit)
        kept_.clear();
    return kept_.insert(parsed.text, std::move(kept))->columns;
}

bool PgResultColumns::matches(const Kept& kept, const PGresult* result)
{
    // Equal counts come first because the loop indexes both sides with the same c.
    if (PQnfields(result) != kept.names.size())
        return false;
    for (int c = 0; c < kept.names.size(); ++c)
        if (PQftype(result, c) != kept.types[c]
            || std::strcmp(PQfname(result, c), kept.names[c].constData()) != 0)
            return false;
    return true;
}

} // namespace platform::db
