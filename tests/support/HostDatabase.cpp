#include "tests/support/HostDatabase.h"

#include "schema/SchemaInstaller.h"

namespace testsupport
{

std::unique_ptr<platform::db::Connection> openHostDatabase(Backend backend, bool demo)
{
    auto connection = platform::db::Connection::open(
        backend == Backend::Postgres ? createPgDatabase() : createDataFolder());
    schema::Options options;
    options.demo = demo;
    schema::install(*connection, options);
    return connection;
}

} // namespace testsupport
