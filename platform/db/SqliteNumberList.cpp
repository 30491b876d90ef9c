/*
 * Serves a comma-separated text to SQL as a read-only virtual table. SQLite calls connect() when a
 * connection first needs the table and bestIndex() while planning; execution then runs open(),
 * filter() and a loop of eof(), column() and next(). filter() parses the whole list into the
 * cursor, so the loop only steps an index through a vector and a bad item fails before the first
 * row.
 */
#include "platform/db/SqliteNumberList.h"

#include <cmath>
#include <cstdlib>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace platform::db
{

namespace
{

// These positions must follow the column order declared in connect(), because SQLite identifies
// columns by index.
enum Column { numeroColumn = 0, listaColumn = 1 };

struct Cursor {
    // Must stay the first member: SQLite holds a pointer to it, and the callbacks cast that
    // pointer back to Cursor.
    sqlite3_vtab_cursor base {};
    std::vector<double> numbers;
    size_t row = 0;
};

// Splits "1, 5,9" into numbers; false on an item that is not one.
bool parse(const char* text, std::vector<double>& out)
{
    const std::string s(text);
    size_t from = 0;
    // The bound is inclusive so that a trailing comma gets one more pass: "1,5," ends with from at
    // 4, the text's size, and the empty item is refused below.
    while (from <= s.size()) {
        size_t comma = s.find(',', from);
        if (comma == std::string::npos)
            comma = s.size();
        const std::string item = s.substr(from, comma - from);
        if (item.find_first_not_of(" \t") != std::string::npos) {
            char* end = nullptr;
            const double value = std::strtod(item.c_str(), &end);
            while (end && (*end == ' ' || *end == '\t'))
                ++end;
            // strtod stops at what it cannot read, so "5x" leaves end on the x. The finite check
            // refuses "inf", "nan" and overflow such as "1e999".
            if (!end || *end != '\0' || !std::isfinite(value))
                return false;
            out.push_back(value);
        } else if (comma < s.size() || from > 0) {
            return false; // an empty item between commas
        }
        from = comma + 1;
    }
    return true;
}

int connect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** vtab, char**)
{
    // HIDDEN makes lista the function's argument and keeps it out of SELECT *.
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(numero, lista HIDDEN)");
    if (rc != SQLITE_OK)
        return rc;
    *vtab = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    if (!*vtab)
        return SQLITE_NOMEM;
    **vtab = sqlite3_vtab {};
    // Lets views and triggers use the function even when the connection has trusted_schema off.
    sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
    return SQLITE_OK;
}

int disconnect(sqlite3_vtab* vtab)
{
    sqlite3_free(vtab);
    return SQLITE_OK;
}

// The list is the function's argument: without it there is nothing to scan.
int bestIndex(sqlite3_vtab*, sqlite3_index_info* info)
{
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.iColumn == listaColumn && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            // The list comes from a table that this join order has not reached yet; the refusal
            // makes the planner try another order.
            if (!c.usable)
                return SQLITE_CONSTRAINT;
            // argvIndex 1 delivers the list to filter() as argv[0]. omit asks SQLite not to test
            // the equality again, which would drop the rows because column() returns NULL for
            // lista.
            info->aConstraintUsage[i].argvIndex = 1;
            info->aConstraintUsage[i].omit = 1;
            info->estimatedCost = 10;
            info->estimatedRows = 10;
            return SQLITE_OK;
        }
    }
    return SQLITE_CONSTRAINT;
}

int open(sqlite3_vtab*, sqlite3_vtab_cursor** cursor)
{
    *cursor = &(new Cursor)->base;
    return SQLITE_OK;
}

int close(sqlite3_vtab_cursor* cursor)
{
    delete reinterpret_cast<Cursor*>(cursor);
    return SQLITE_OK;
}

// May run repeatedly on one cursor, for instance once per outer row of a join, so the previous
// list and position are cleared first.
int filter(sqlite3_vtab_cursor* base, int, const char*, int argc, sqlite3_value** argv)
{
    auto* cursor = reinterpret_cast<Cursor*>(base);
    cursor->numbers.clear();
    cursor->row = 0;
    if (argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return SQLITE_OK;
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (text && !parse(text, cursor->numbers)) {
        // SQLite owns zErrMsg and frees it with sqlite3_free, so an earlier message is released
        // before being replaced.
        sqlite3_free(base->pVtab->zErrMsg);
        base->pVtab->zErrMsg = sqlite3_mprintf("lista_numeros: not a list of numbers: %s", text);
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int next(sqlite3_vtab_cursor* base)
{
    ++reinterpret_cast<Cursor*>(base)->row;
    return SQLITE_OK;
}

// Tested before each row is read, which keeps the index in column() within range; an empty list
// ends at once.
int eof(sqlite3_vtab_cursor* base)
{
    const auto* cursor = reinterpret_cast<Cursor*>(base);
    return cursor->row >= cursor->numbers.size();
}

int column(sqlite3_vtab_cursor* base, sqlite3_context* ctx, int column)
{
    const auto* cursor = reinterpret_cast<Cursor*>(base);
    if (column != numeroColumn) {
        sqlite3_result_null(ctx);
        return SQLITE_OK;
    }
    // Whole numbers as integers, as numeric columns store them, so that keys compare equal.
    const double v = cursor->numbers[cursor->row];
    // 5.0 leaves as integer 5 and 2.5 as a double. The limit lies just under 2^53, below which a
    // double holds whole numbers exactly.
    if (std::floor(v) == v && std::fabs(v) < 9.0e15)
        sqlite3_result_int64(ctx, sqlite3_int64(v));
    else
        sqlite3_result_double(ctx, v);
    return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor* base, sqlite3_int64* id)
{
    *id = sqlite3_int64(reinterpret_cast<Cursor*>(base)->row);
    return SQLITE_OK;
}

// Static because SQLite keeps the pointer for as long as the module is registered. Callbacks left
// null, xUpdate among them, make the table read-only.
const sqlite3_module numberListModule = [] {
    sqlite3_module m {};
    m.xConnect = connect; // eponymous only: no xCreate
    m.xBestIndex = bestIndex;
    m.xDisconnect = disconnect;
    m.xOpen = open;
    m.xClose = close;
    m.xFilter = filter;
    m.xNext = next;
    m.xEof = eof;
    m.xColumn = column;
    m.xRowid = rowid;
    return m;
}();

} // namespace

void registerNumberList(sqlite3* db)
{
    sqlite3_create_module_v2(db, "lista_numeros", &numberListModule, nullptr, nullptr);
}

} // namespace platform::db
