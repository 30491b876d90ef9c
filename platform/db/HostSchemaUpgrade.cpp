/*
 * Adds to an existing host database the item counters, the lot choice lock and the indexes it
 * lacks, on PostgreSQL or SQLite. upgradeHostSchema first asks the catalogue for each piece and
 * opens a transaction only when something is missing, so that all the additions are committed
 * together. From then on triggers keep the counters: a change to a lot entry books its box on or
 * off an item, while a change to the item's own keys recounts it from its entries.
 */
#include "platform/db/HostSchemaUpgrade.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"

#include <QList>

namespace platform::db
{

namespace
{

// The item's counters recomputed from its lot entries; `item` names the item's row.
QString recount(const QString& item)
{
    // The argument is whatever names the item's row where the text is used: "new" inside a SQLite
    // trigger, the table's name in the first count over all items.
    const QString own = QStringLiteral(
        "  from kavro_pcp.lote_entrada le\n"
        " where le.id_item_tabela_pcp = %1.id_item_tabela_pcp and le.producao = 1\n"
        "   and le.sequencial_produto = %1.sequencial_produto")
                            .arg(item);
    // Both subqueries read the same lot entries, so the count and the weight cover the same boxes.
    // A count over no rows is 0, but a sum over none is null, hence the COALESCE.
    return QStringLiteral("qtd_caixas_produzidas = (select count(*)\n%1),\n"
                          "peso_caixas_produzidas = (select COALESCE(sum(le.peso), 0)\n%1)")
        .arg(own);
}

// Adds (sign "+") or takes off (sign "-") lot entry `row` ("new" or "old") on its item.
QString book(const char* sign, const char* row)
{
    // A null weight must count as 0, or it would turn the item's whole sum into null. The text
    // ends inside its where clause, without a semicolon, because sqliteScript appends a further
    // condition to it.
    return QStringLiteral("update kavro_pcp.item_tabela_pcp\n"
                          "   set qtd_caixas_produzidas = qtd_caixas_produzidas %1 1,\n"
                          "       peso_caixas_produzidas = peso_caixas_produzidas %1 COALESCE(%2.peso, 0)\n"
                          " where id_item_tabela_pcp = %2.id_item_tabela_pcp\n"
                          "   and sequencial_produto = %2.sequencial_produto")
        .arg(QLatin1String(sign), QLatin1String(row));
}

// The columns that decide which item a box is booked on and with what weight; the update triggers
// name them so that other changes to a lot entry do not fire them.
const char* const kBookedColumns = "producao, peso, id_item_tabela_pcp, sequencial_produto";

QString postgresScript()
{
    // An update takes the old row off its item and then adds the new one, which covers a box that
    // is reweighed, moved to another item or taken out of production. A change from 10 to 12 on
    // one item books -1 and +1 box, -10 and +12 of weight. The recount runs before the item's row
    // is written, so it fills the counters in directly. Booking sets only the counters, not the
    // key columns, and so does not set off a recount.
    return QStringLiteral(
               "alter table kavro_pcp.item_tabela_pcp\n"
               "  add column qtd_caixas_produzidas numeric not null default 0,\n"
               "  add column peso_caixas_produzidas numeric not null default 0;\n"
               "create function kavro_pcp.tr_lote_entrada_item_produzido() returns trigger\n"
               "language plpgsql as $$\n"
               "begin\n"
               "    if tg_op <> 'INSERT' then\n"
               "        if old.producao = 1 then\n%1;\n        end if;\n"
               "    end if;\n"
               "    if tg_op <> 'DELETE' then\n"
               "        if new.producao = 1 then\n%2;\n        end if;\n"
               "    end if;\n"
               "    return null;\n"
               "end $$;\n"
               "create trigger tr_lote_entrada_item_produzido\n"
               "after insert or delete or update of %3 on kavro_pcp.lote_entrada\n"
               "for each row execute function kavro_pcp.tr_lote_entrada_item_produzido();\n"
               "create function kavro_pcp.tr_item_produzido_recontado() returns trigger\n"
               "language plpgsql as $$\n"
               "begin\n"
               "    select count(*), COALESCE(sum(le.peso), 0)\n"
               "      into new.qtd_caixas_produzidas, new.peso_caixas_produzidas\n"
               "      from kavro_pcp.lote_entrada le\n"
               "     where le.id_item_tabela_pcp = new.id_item_tabela_pcp and le.producao = 1\n"
               "       and le.sequencial_produto = new.sequencial_produto;\n"
               "    return new;\n"
               "end $$;\n"
               "create trigger tr_item_produzido_recontado\n"
               "before insert or update of id_item_tabela_pcp, sequencial_produto on kavro_pcp.item_tabela_pcp\n"
               "for each row execute function kavro_pcp.tr_item_produzido_recontado();\n")
        .arg(book("-", "old"), book("+", "new"), QLatin1String(kBookedColumns));
}

QString sqliteScript()
{
    // The first replacement includes the line break that follows the table name in the text from
    // book(), so the alter table statements, where a space follows, keep their schema.
    const QString unqualified = QStringLiteral("kavro_pcp.");
    // A SQLite trigger serves one event and has no "if", so each event gets its own trigger and
    // the test on producao sits in its "when" or in the update's where clause. It cannot assign to
    // "new" either: the recount is an update after the row is written, and it does not fire itself
    // because it sets only the counters.
    return (QStringLiteral(
                "alter table kavro_pcp.item_tabela_pcp add column qtd_caixas_produzidas numeric not null default 0;\n"
                "alter table kavro_pcp.item_tabela_pcp add column peso_caixas_produzidas numeric not null default "
                "0;\n"
                "create trigger kavro_pcp.tr_lote_entrada_item_incluido after insert on lote_entrada\n"
                "when new.producao = 1\nbegin\n%2;\nend;\n"
                "create trigger kavro_pcp.tr_lote_entrada_item_excluido after delete on lote_entrada\n"
                "when old.producao = 1\nbegin\n%1;\nend;\n"
                "create trigger kavro_pcp.tr_lote_entrada_item_alterado after update of %3 on lote_entrada\n"
                "begin\n%1 and old.producao = 1;\n%2 and new.producao = 1;\nend;\n"
                "create trigger kavro_pcp.tr_item_produzido_recontado\n"
                "after update of id_item_tabela_pcp, sequencial_produto on item_tabela_pcp\n"
                "begin\nupdate item_tabela_pcp set %4 where id_item_tabela_pcp = new.id_item_tabela_pcp;\nend;\n"
                "create trigger kavro_pcp.tr_item_produzido_incluido after insert on item_tabela_pcp\n"
                "begin\nupdate item_tabela_pcp set %4 where id_item_tabela_pcp = new.id_item_tabela_pcp;\nend;\n")
                .arg(book("-", "old"), book("+", "new"), QLatin1String(kBookedColumns), recount(QStringLiteral("new"))))
        // A SQLite trigger names the tables of its own file without their schema.
        .replace(unqualified + QStringLiteral("item_tabela_pcp\n"), QStringLiteral("item_tabela_pcp\n"))
        .replace(unqualified + QStringLiteral("lote_entrada le"), QStringLiteral("lote_entrada le"));
}

// Which lot of a product's day is current is decided by one session at a time (see
// addLotChoiceLock): a lock of the transaction keyed by the product and the day, since the lot may
// not exist yet, then the current lot's row. Its key's first half names what it guards.
const char* const kLotChoiceLock
    = "create function kavro_sys.trava_lote_separacao(p_produto numeric, p_dia timestamp) returns integer\n"
      "language plpgsql as $$\n"
      "declare\n"
      "    v_dia timestamp := date_trunc('day', p_dia);\n"
      "begin\n"
      "    perform pg_advisory_xact_lock(hashtext('kavro_pcp.lote_separacao'),\n"
      "        hashtext(trunc(p_produto)::text || ' ' || to_char(v_dia, 'YYYY-MM-DD')));\n"
      "    perform 1 from kavro_pcp.lote_separacao l\n"
      "     where l.id_lote_separacao = (select max(l2.id_lote_separacao) from kavro_pcp.lote_separacao l2\n"
      "                                   where l2.data_lote >= v_dia and l2.data_lote < v_dia + interval '1 day'\n"
      "                                     and l2.sequencial_produto = p_produto)\n"
      "       for update;\n"
      "    return 1;\n"
      "end $$";

bool hasLotChoiceLock(Connection& c)
{
    // SQLite counts as having the lock, so the upgrade does not try to add it there.
    return c.backend() != Connection::Backend::Postgres
        || !c.execute(QStringLiteral("select 1 from pg_proc p join pg_namespace n on n.oid = p.pronamespace\n"
                                     " where n.nspname = 'kavro_sys' and p.proname = 'trava_lote_separacao'"))
                .rows.isEmpty();
}

// Whether the query of the backend's catalogue finds a row.
bool found(Connection& c, const char* postgres, const char* sqlite)
{
    const bool pg = c.backend() == Connection::Backend::Postgres;
    return !c.execute(QString::fromLatin1(pg ? postgres : sqlite)).rows.isEmpty();
}

bool hasItemTable(Connection& c)
{
    // Each attached SQLite database has its own sqlite_master, so the prefix limits the search to
    // kavro_pcp.
    return found(c,
        "select 1 from information_schema.tables where table_schema = 'kavro_pcp' and table_name = "
        "'item_tabela_pcp'",
        "select 1 from kavro_pcp.sqlite_master where type = 'table' and name = 'item_tabela_pcp'");
}

bool hasItemCounters(Connection& c)
{
    // One column stands for the whole set of columns and triggers, which holds as long as they are
    // added in one transaction.
    return found(c,
        "select 1 from information_schema.columns where table_schema = 'kavro_pcp'\n"
        "   and table_name = 'item_tabela_pcp' and column_name = 'qtd_caixas_produzidas'",
        "select 1 from pragma_table_info('item_tabela_pcp', 'kavro_pcp') where name = 'qtd_caixas_produzidas'");
}

// Indexes on kavro_pcp added since the first version; an older database gets them when opened.
struct Indice {
    // The database is searched by this name alone: new columns under an old name would not reach a
    // database that already has the index.
    const char* nome;
    const char* tabela;
    // Goes between the parentheses as written; the order of the columns is the order of the index.
    const char* colunas;
};
const Indice kIndices[] = {
    // A label's data is read by its box number; the unique index of the box numbers leaves out the
    // boxes without numbering, so a lookup by a bound number cannot use it.
    { "ix_lote_entrada_numero_caixa", "lote_entrada", "numero_caixa" },
    // A line's orders of one day, without walking the line's earlier days.
    { "ix_tabela_pcp_linha_dia", "tabela_pcp", "id_linha_producao, data_programacao" },
    // The day's lots of a product from the newest, for the lot separation's walk.
    { "ix_lote_separacao_dia_produto_seq", "lote_separacao", "data_lote, sequencial_produto, sequencia_lote" },
};

bool hasIndex(Connection& c, const Indice& indice)
{
    const QString nome = QString::fromLatin1(indice.nome);
    const QString sql = c.backend() == Connection::Backend::Postgres
        ? QStringLiteral("select 1 from pg_indexes where schemaname = 'kavro_pcp' and indexname = '%1'")
        : QStringLiteral("select 1 from kavro_pcp.sqlite_master where type = 'index' and name = '%1'");
    return !c.execute(sql.arg(nome)).rows.isEmpty();
}

void addIndex(Connection& c, const Indice& indice)
{
    // PostgreSQL takes the schema on the table and puts the index beside it; SQLite takes it on
    // the index name and wants the table bare.
    const QString sql = c.backend() == Connection::Backend::Postgres
        ? QStringLiteral("create index %1 on kavro_pcp.%2 (%3)")
        : QStringLiteral("create index kavro_pcp.%1 on %2 (%3)");
    c.execute(sql.arg(QLatin1String(indice.nome), QLatin1String(indice.tabela), QLatin1String(indice.colunas)));
}

} // namespace

void addItemCounters(Connection& connection)
{
    connection.executeScript(
        connection.backend() == Connection::Backend::Postgres ? postgresScript() : sqliteScript());
    // The new columns start at 0, so boxes entered earlier are counted here once. The script has
    // to run first, since it creates the columns this update fills.
    connection.execute(QStringLiteral("update kavro_pcp.item_tabela_pcp set ")
        + recount(QStringLiteral("item_tabela_pcp")));
}

void addLotChoiceLock(Connection& connection)
{
    if (connection.backend() == Connection::Backend::Postgres)
        connection.executeScript(QString::fromLatin1(kLotChoiceLock));
}

void upgradeHostSchema(Connection& connection)
{
    // Without this check a database not yet installed would seem to lack everything, and the
    // additions would fail on tables that do not exist.
    if (!hasItemTable(connection))
        return;
    const bool counters = hasItemCounters(connection);
    const bool lotChoiceLock = hasLotChoiceLock(connection);
    // The pointers lead into kIndices, which lives as long as the program.
    QList<const Indice*> missing;
    for (const Indice& indice : kIndices) {
        if (!hasIndex(connection, indice))
            missing.append(&indice);
    }
    // A complete database is only read, so opening it takes no right to change its tables.
    if (counters && lotChoiceLock && missing.isEmpty())
        return;
    try {
        Transaction unit(connection);
        if (!counters)
            addItemCounters(connection);
        if (!lotChoiceLock)
            addLotChoiceLock(connection);
        for (const Indice* indice : missing)
            addIndex(connection, *indice);
        unit.commit();
    } catch (const DbError& e) {
        // The state of the first failure is passed on, so transient() and connectionLost() still
        // answer correctly for the reworded error: a lock timeout, 55P03, stays transient.
        throw DbError(QStringLiteral("The database lacks what this station version adds to it (the order items' "
                                     "production counters, indexes) and it could not be added "
                                     "(open the database once as the owner of its tables): %1")
                          .arg(QString::fromUtf8(e.what())),
            e.sqlState());
    }
}

} // namespace platform::db
