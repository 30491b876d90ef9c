#pragma once

namespace platform::db
{
class Connection;

// What an order item's production booked, kept on the item: its lot entries of its own product
// with producao = 1, counted (qtd_caixas_produzidas) and weighed (peso_caixas_produzidas) by
// triggers on kavro_pcp.lote_entrada, so the item's closing check reads one row instead of summing
// the item's day. Adds the columns and triggers and fills them from the lot entries already there
// when the item table lacks them; does nothing when it has them or when there is no item table.
// Throws DbError.
void ensureItemCounters(Connection& connection);
// The columns, triggers and first counts alone, inside the caller's transaction (the installer's).
void addItemCounters(Connection& connection);

} // namespace platform::db
