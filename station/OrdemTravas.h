#pragma once

#include <QDate>

namespace platform::db
{
class Query;
}

// The one order in which a box's unit takes what other stations' units take too, so that two
// units never wait for each other in a circle (a deadlock on PostgreSQL). An accepted box and the
// take-back of a box whose label did not go out both follow it; a unit may skip a step, never go
// back to an earlier one:
//   1. the lot choice of the product's production day (trava_lote_separacao): which lot is current
//      is decided by one unit at a time, on what the others committed;
//   2. the day's separation lots of the product: the current one locked by step 1, the others
//      written only under it;
//   3. the box's own pre-label;
//   4. the order item's row (its counters and situation);
//   5. what the triggers of the lot entry and of the production record write: the day's
//      production summary rows of the line.
// An accepted box reaches step 4 through its lot entry's insert, whose triggers book it on the
// item before its record's insert reaches step 5. SQLite units hold the whole database (BEGIN
// IMMEDIATE): there the order costs nothing and changes nothing.
class OrdemTravas
{
public:
    // Step 1, set up in `q` to be opened with the unit's next reads (they then see what the unit
    // that held it last committed).
    static void PreparaLoteDoDia(platform::db::Query& q, double produto, const QDate& dia);
    // Step 4, taken explicitly where the unit's next statement would reach step 5 first (a lot
    // entry's delete takes its weight off the summary before its item's counters).
    static void Item(double idItem);
};
