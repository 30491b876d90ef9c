#pragma once

#include <QStringList>

namespace platform::db
{

// The host database's schemas: PostgreSQL schemas, one attached database each on SQLite.
inline QStringList hostSchemas()
{
    return { QStringLiteral("kavro"), QStringLiteral("kavro_pcp"), QStringLiteral("kavro_ven"),
        QStringLiteral("kavro_mat"), QStringLiteral("kavro_pec"), QStringLiteral("kavro_fis") };
}

} // namespace platform::db
