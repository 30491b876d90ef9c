/*
 * Looks a column up by name on every call and converts it to text, a number, a null test or a
 * date; the date form drops the time of day.
 */
#pragma once

#include "platform/db/Query.h"

// Short field reads for the box work's many queries.
namespace camposquery
{
inline QString texto(const platform::db::Query& q, const char* campo)
{
    return q.fieldByName(QLatin1String(campo)).asString();
}
inline double numero(const platform::db::Query& q, const char* campo)
{
    return q.fieldByName(QLatin1String(campo)).asFloat();
}
inline bool nulo(const platform::db::Query& q, const char* campo)
{
    return q.fieldByName(QLatin1String(campo)).isNull();
}
inline QDate data(const platform::db::Query& q, const char* campo)
{
    return q.fieldByName(QLatin1String(campo)).asDateTime().date();
}
} // namespace camposquery
