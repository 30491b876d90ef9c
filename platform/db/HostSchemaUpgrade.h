#pragma once

namespace platform::db
{
class Connection;

// Brings a host database made by an older installer up to what the station expects; does nothing
// on one that has it all, or that has no station tables (an empty database before its install).
// Throws DbError.
void upgradeHostSchema(Connection& connection);

// What an order item's production booked, kept on the item: its lot entries of its own product
// with producao = 1, counted (qtd_caixas_produzidas) and weighed (peso_caixas_produzidas) by
// triggers on kavro_pcp.lote_entrada, so the item's closing check reads one row instead of summing
// the item's day. The columns, triggers and first counts, inside the caller's transaction (the
// installer's); upgradeHostSchema adds them to a database that lacks them.
void addItemCounters(Connection& connection);

// trava_lote_separacao(product, day): the session that chooses a separation lot for the product's
// day, or takes a box back out of one, waits here for any other doing so, until its transaction
// ends; then it holds the day's current lot's row. A routine of the same name on both backends;
// SQLite's does nothing, its units being serialised whole by BEGIN IMMEDIATE. Inside the caller's
// transaction (the installer's); upgradeHostSchema adds it to a database that lacks it.
void addLotChoiceLock(Connection& connection);

} // namespace platform::db
