#pragma once

struct sqlite3;

namespace platform::db
{

// lista_numeros(:lista): the numbers of a comma-separated text as rows of one column `numero`,
// so that a statement takes a list of keys as one bound parameter ("1,5,9"). PostgreSQL has the
// same function (kavro_sys.lista_numeros). Empty or null text gives no rows; an item that is not
// a number is an error.
void registerNumberList(sqlite3* db);

} // namespace platform::db
