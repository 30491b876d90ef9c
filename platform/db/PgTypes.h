/*
 * Sorts PostgreSQL column types into the few field kinds used by the code above the driver,
 * through one switch without state.
 */
#pragma once

#include "platform/db/Types.h"

namespace platform::db
{

// Type OIDs of the built-in types (pg_type.dat).
enum PgType : unsigned {
    boolOid = 16,
    byteaOid = 17,
    int8Oid = 20,
    int2Oid = 21,
    int4Oid = 23,
    oidOid = 26,
    float4Oid = 700,
    float8Oid = 701,
    dateOid = 1082,
    timestampOid = 1114,
    timestamptzOid = 1184,
    numericOid = 1700,
};

inline FieldKind pgFieldKind(unsigned type)
{
    switch (type) {
    // Booleans count as numbers, not as text.
    case boolOid:
    case int8Oid:
    case int2Oid:
    case int4Oid:
    case oidOid:
    case float4Oid:
    case float8Oid:
    case numericOid:
        return FieldKind::Number;
    case dateOid:
    case timestampOid:
    case timestamptzOid:
        return FieldKind::DateTime;
    case byteaOid:
        return FieldKind::Blob;
    default:
        // A type not listed, such as uuid or json, becomes text and raises no error.
        return FieldKind::Text;
    }
}

} // namespace platform::db
