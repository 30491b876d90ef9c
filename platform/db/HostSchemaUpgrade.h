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

} // namespace platform::db
