#pragma once

#include <QString>

namespace platform::db
{
class Connection;
}

namespace schema
{

struct Options {
    bool demo = false;
    // SQLite: the database user that db_user() reports (empty keeps "KAVRO"). PostgreSQL reports
    // the session user and ignores it.
    QString user;
};

// Creates every table, sequence, index and host routine of the host database on an empty
// database (and the demo data when asked). Throws platform::db::DbError naming the failing file.
void install(platform::db::Connection& connection, const Options& options = {});

// Brings a database installed by an earlier version up to this one: creates the production
// summary (and fills it from the records already there) when it is missing. Does nothing on a
// current database. Throws platform::db::DbError when the session may not create it.
void upgrade(platform::db::Connection& connection);

// Whether the database holds everything this version keeps (false: upgrade() has work to do).
bool upToDate(platform::db::Connection& connection);

} // namespace schema
