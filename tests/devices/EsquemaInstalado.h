#pragma once

#include "platform/db/Connection.h"
#include "schema/SchemaInstaller.h"

// The host schema on a test connection: every fresh SQLite memory database gets it; the PostgreSQL
// database a test program shares gets it once.
inline void instalarEsquema(platform::db::Connection& conexao, bool postgres)
{
    static bool pgInstalado = false;
    if (postgres && pgInstalado)
        return;
    schema::install(conexao);
    pgInstalado = pgInstalado || postgres;
}
