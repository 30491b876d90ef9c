// The per-box statement mix of the station against a table of 10^3 and of 10^6 boxes, on SQLite
// (a data folder on disk, WAL, synchronous=FULL) and on PostgreSQL. Run by hand; see README.md.
#include "bench/BenchDatabase.h"
#include "bench/BoxMix.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/PgConnection.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "schema/SchemaInstaller.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

using platform::db::Connection;
using platform::db::Database;
using platform::db::Query;

namespace
{

// Rows made by the bulk fill get ids far above anything the sequences hand out.
constexpr qint64 fillBase = 1000000000000LL;
// The filled rows carry the mix's own day: fill binds it as :dia for the date columns of both
// tables.
const QDate benchDay = BoxMix::day;

// Each table is filled by one insert ... select, so the server makes the rows and no row travels
// from this program. A recursive query counts i from 1 to rows and the ids are fillBase + i: with
// rows = 1000 they run from 1000000000001 to 1000000001000. The count starts from a fixed first
// row, so rows = 0 still inserts one.
void fill(Connection& c, qint64 rows)
{
    // Both statements name the same three parameters, so one helper binds them. The Query is built
    // without a connection; measure sets the Database handle before it calls fill.
    const auto filler = [&c, rows](const QString& sql) {
        Query q;
        q.setSql(sql);
        q.paramByName(QStringLiteral("base")).setAsFloat(double(fillBase));
        q.paramByName(QStringLiteral("rows")).setAsFloat(double(rows));
        q.paramByName(QStringLiteral("dia")).setAsDate(benchDay);
        q.execSql();
    };
    // i % 4 + 1 spreads the boxes evenly over products 1 to 4, and the item id follows the
    // product. For i = 5 the product is 2, the item is 1012, the id is 1000000000005 and the box
    // number is that same sum as text.
    filler(
        QStringLiteral("insert into kavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, "
                       "sequencial_produto, "
                       "peso, id_tabela_pcp, id_item_tabela_pcp, id_linha_producao, producao, data_etiqueta) "
                       "with recursive n (i) as (select 1 union all select i + 1 from n where i < :rows) "
                       "select cast(:base as numeric) + i, cast(cast(:base as numeric) + i as varchar(30)), "
                       ":dia, i % 4 + 1, 12.5, 101, 1010 + "
                       "i % 4 + 1, 1, 1, :dia "
                       "from n"));
    // Runs second because each record points at the lot entry made from the same i: record,
    // pre-label and lot entry all get the id base + i.
    filler(QStringLiteral("insert into kavro_pcp.producao_automatica (id_producao_automatica, "
                          "id_linha_producao, id_pre_etiqueta, "
                          "id_lote_entrada, id_tabela_pcp, data_producao, data_criacao, string_plc) "
                          "with recursive n (i) as (select 1 union all select i + 1 from n where i < :rows) "
                          "select cast(:base as numeric) + i, 1, cast(:base as numeric) + i, cast(:base as "
                          "numeric) + i, 101, :dia, :dia, 'bulk' from n"));
}

struct Figures {
    double fillSeconds;
    double boxMicros;
    double statementsPerSecond;
    QList<double> statementMicros;
};

// Fills the tables, runs untimed boxes to warm up, then times the next boxes as one span. The
// total comes from the timer here and the split by statement from BoxMix's own tally, so both must
// cover the same boxes.
Figures measure(Connection& c, bool postgres, qint64 rows, int boxes)
{
    Database db;
    db.setHandle(&c);
    QElapsedTimer timer;
    timer.start();
    fill(c, rows);
    // PostgreSQL plans from gathered statistics, which a bulk load leaves out of date. The analyze
    // runs before the timer is read, so its time counts as part of the fill.
    if (postgres)
        c.executeScript(QStringLiteral("analyze"));
    const double fillSeconds = timer.elapsed() / 1000.0;

    BoxMix mix;
    // A tenth of the timed boxes, at most 100: 2000 boxes warm up with 100, 500 with 50, and fewer
    // than 10 with none.
    const int warmUp = std::min(100, boxes / 10);
    for (int n = 0; n < warmUp; ++n)
        mix.box(n);
    // Without this the warm-up's statement times would stay in spent() and be divided among the
    // timed boxes only.
    mix.resetSpent();
    timer.restart();
    // The numbering goes on where the warm-up stopped, so no box number is used twice: with 2000
    // boxes the timed ones are 100 to 2099.
    for (int n = warmUp; n < warmUp + boxes; ++n)
        mix.box(n);
    const double seconds = timer.nsecsElapsed() / 1e9;
    QList<double> perStatement;
    // spent() holds seconds summed over the timed boxes; 0.5 s over 2000 boxes becomes 250 us per
    // box.
    for (double s : mix.spent())
        perStatement.append(s * 1e6 / boxes);
    return { fillSeconds, seconds * 1e6 / boxes, boxes * BoxMix::statementsPerBox / seconds, perStatement };
}

void run(const QString& label, const QString& pgServer, const QList<qint64>& sizes, int boxes, bool detail)
{
    for (const qint64 rows : sizes) {
        // Every size gets a database of its own, so a large fill never weighs on another size's
        // figures. The connection is declared after it and is therefore destroyed first.
        BenchDatabase where(pgServer, rows);
        auto c = Connection::open(where.target());
        schema::Options install;
        install.demo = true;
        schema::install(*c, install);
        // An empty server URI stands for SQLite throughout, so the backend flag is derived from
        // it.
        const Figures f = measure(*c, !pgServer.isEmpty(), rows, boxes);
        std::printf("%-10s %10lld rows  fill %7.1f s  %6d boxes  %8.0f statements/s  %8.1f us/box\n",
            qPrintable(label), static_cast<long long>(rows), f.fillSeconds, boxes, f.statementsPerSecond,
            f.boxMicros);
        for (int i = 0; detail && i < BoxMix::statementsPerBox; ++i)
            std::printf(
                "    %-36s %8.1f us\n", qPrintable(BoxMix::statementNames()[i]), f.statementMicros[i]);
        // Shows each size's figures as soon as they exist, even when stdout is a pipe or a file; a
        // large fill can take long.
        std::fflush(stdout);
    }
}

} // namespace

// Exits with 0 when the chosen runs finish, 1 on an exception and 2 when PostgreSQL is wanted
// without --pg. With the default "both", the SQLite runs are finished and printed before that last
// check is reached.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Per-box statement mix against small and large tables"));
    options.addHelpOption();
    options.addOption({ QStringLiteral("pg"),
        QStringLiteral("PostgreSQL server URI (a database is created on it)"), QStringLiteral("uri") });
    options.addOption({ QStringLiteral("rows"), QStringLiteral("table sizes, comma separated"),
        QStringLiteral("list"), QStringLiteral("1000,1000000") });
    options.addOption({ QStringLiteral("boxes"), QStringLiteral("boxes timed per run"), QStringLiteral("n"),
        QStringLiteral("2000") });
    options.addOption({ QStringLiteral("backend"), QStringLiteral("sqlite, postgres or both"),
        QStringLiteral("name"), QStringLiteral("both") });
    options.addOption({ QStringLiteral("detail"), QStringLiteral("time of each statement of the mix") });
    options.process(app);
    const bool detail = options.isSet(QStringLiteral("detail"));

    QList<qint64> sizes;
    for (const QString& s : options.value(QStringLiteral("rows")).split(u','))
        sizes.append(s.toLongLong());
    const int boxes = options.value(QStringLiteral("boxes")).toInt();
    const QString backend = options.value(QStringLiteral("backend"));
    const QString pg = options.value(QStringLiteral("pg"));
    try {
        if (backend != QLatin1String("postgres"))
            run(QStringLiteral("sqlite"), {}, sizes, boxes, detail);
        if (backend != QLatin1String("sqlite")) {
            if (pg.isEmpty()) {
                std::fprintf(stderr, "--pg URI is needed for PostgreSQL\n");
                return 2;
            }
            run(QStringLiteral("postgres"), pg, sizes, boxes, detail);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "db_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
