// The box work of the reading thread, called directly: order resolution, checks, lot entry,
// production record and label request (answered at once: no printer), against tables that
// already hold N lot entries and production records, and a plant's history of closed orders.
#include "bench/BenchDatabase.h"
#include "bench/BoxMix.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "schema/SchemaInstaller.h"
#include "station/TProcessamentoCaixa.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <cstdio>
#include <ctime>
#include <optional>

using platform::db::Connection;

namespace
{

// Head of an insert's select, giving rows n.i from 1 to `rows`. The first row comes without a
// test, so 0 would still yield one row; fillHistory() therefore returns before using it when there
// are no orders.
QString serie(qint64 rows)
{
    return QStringLiteral("with recursive n (i) as (select 1 union all select i + 1 from n where i < %1)\n")
        .arg(rows);
}

// Earlier days' orders, closed or cancelled, about forty a day spread over the four lines (one in
// seven generic), three items each; and a catalogue of products and packagings by the thousand,
// which the history's second items use.
void fillHistory(Connection& c, qint64 orders)
{
    if (orders <= 0)
        return;
    const qint64 products = 3000;
    // Packagings go in first because product 1000 + i names the packaging with the same id.
    c.executeScript(QStringLiteral("insert into kavro_ven.embalagem (id_embalagem, descricao, peso_embalagem)\n")
        + serie(products) + QStringLiteral("select 1000 + i, 'CAIXA ' || i, 0.8 from n"));
    c.executeScript(
        QStringLiteral("insert into kavro_ven.produto (sequencial_produto, codigo_produto, descricao, "
                       "codigo_unidade_medida, id_grupo, codigo_material, id_linha_produto, id_embalagem, "
                       "codigo_almoxarifado, dias_validade, dias_congelamento, peso_bruto, peso_bruto_peca, "
                       "peso_liquido, tipo_classificacao)\n")
        + serie(products)
        + QStringLiteral("select 1000 + i, cast(900000 + i as varchar(20)), 'PRODUTO ' || i, 'KG', 1, 1, 1, "
                         "1000 + i, 1, 45, 0, 20, 0.05, 18, 'CX' from n"));
    c.executeScript(
        QStringLiteral("insert into kavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, descricao, situacao, "
                       "id_linha_producao, data_programacao, prioridade, operacao, origem, id_familia, "
                       "data_criacao, data_fechamento)\n")
        + serie(orders)
        + QStringLiteral(
            "select 1000000 + i, 1, 'OP ' || i, case when i % 10 = 0 then 'C' else 'F' end, 1 + i % 4,\n"
            "       case when i % 7 = 0 then null else data_servidor(-1 - i / 40) end, 2, 'P', 'P', 1,\n"
            "       data_servidor(-1 - i / 40), data_servidor(-i / 40) from n"));
    // (i + 2) / 3 gives three consecutive rows to one order: rows 4, 5 and 6 belong to order
    // 1000002. Row 5, the second item, takes catalogue product 1005. As 3000 is a multiple of 3, i
    // % 3000 is never 0 for such rows, so the product stays within the catalogue. The status
    // repeats the order's own rule, so rows 28 to 30 are cancelled along with order 10.
    c.executeScript(
        QStringLiteral("insert into kavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, "
                       "sequencial_produto, situacao, prioridade_producao, quantidade_produzir, "
                       "quantidade_produzida, tolerancia, tipo_unidade_medida, tara_embalagem)\n")
        + serie(orders * 3)
        + QStringLiteral(
            "select 10000000 + i, 1000000 + (i + 2) / 3,\n"
            "       case when i % 3 = 2 then 1000 + i % 3000 else 1 + i % 4 end,\n"
            "       case when (i + 2) / 3 % 10 = 0 then 'C' else 'F' end, 1 + i % 3, 1000, 1000, 0, 'U', 0.5\n"
            "  from n"));
}

void fill(Connection& c, qint64 rows)
{
    // The local name hides the function, hence the :: on the call.
    const QString serie = ::serie(rows);
    // History spread over the other orders' items, as earlier days leave it.
    c.executeScript(
        QStringLiteral("insert into kavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, id_tabela_pcp, "
                       "id_item_tabela_pcp, sequencial_produto, producao, peso, quantidade)\n")
        + serie
        + QStringLiteral("select 10000000 + i, cast(10000000 + i as varchar(30)), 111, 1110 + (i % 4) + 1, "
                         "(i % 4) + 1, 1, 10, 10 from n"));
    // Each record points at the entry with the same number. The pre-labels start above 2000000000,
    // far from those the timed boxes use, so the history does not make a box's pre-label look
    // already taken.
    c.executeScript(QStringLiteral("insert into kavro_pcp.producao_automatica (id_producao_automatica, "
                                   "id_linha_producao, id_pre_etiqueta, id_lote_entrada, mensagem_erro)\n")
        + serie
        + QStringLiteral(
            "select 10000000 + i, 1, 2000000000 + i, 10000000 + i, 'Gerado Lote Entrada' from n"));
}

// Product 101 is on pre-labels 1, 5, 9, ... of line 1; the export product 103, whose boxes go
// into lot separations, on 3, 7, 11, ...
QString leitura(int n)
{
    // n = 0 gives pre-label 1000100001 and n = 1 gives 1000100005, so each n brings a fresh
    // pre-label of the same product.
    return QStringLiteral("000000101%1RA 10 12345g").arg(1000100000 + 4 * n + 1);
}

// Pre-label 1000101963. leitura() yields numbers one above a multiple of 4, so it cannot have used
// this one.
QString leituraExportacao()
{
    return QStringLiteral("000000103%1RA 10 12345g").arg(1000100000 + 4 * 490 + 3);
}

// Settings of one run; main() changes rows and orders between runs and keeps the rest.
struct Corrida {
    qint64 rows = 0;
    qint64 orders = 0;
    int boxes = 0;
    bool explain = false;
    bool bare = false;
};

// SQLite: the plan of each of the box's reads with the last box's parameters.
void explainSqlite(TProcessamentoCaixa& p)
{
    const std::pair<const char*, platform::db::Query*> leituras[] = { { "Q_Parametros", &p.Q_Parametros },
        { "Q_OrdemProducao", &p.Q_OrdemProducao }, { "Q_DetalhesProduto", &p.Q_DetalhesProduto },
        { "Q_Tara", &p.Q_Tara }, { "Q_LoteSeparacao", &p.Q_LoteSeparacao }, { "Q_PreEtiqueta", &p.Q_PreEtiqueta },
        { "Q_PreEtiquetaQtdAmostra", &p.Q_PreEtiquetaQtdAmostra }, { "Q_BuscaOPAtiva", &p.Q_BuscaOPAtiva },
        { "Q_DestinoOP", &p.Q_DestinoOP }, { "Q_Aux", &p.Q_Aux } };
    for (const auto& [nome, q] : leituras) {
        // A query that was given no SQL has no plan to show.
        if (q->sql().isEmpty())
            continue;
        platform::db::Query plano;
        plano.setSql(QStringLiteral("explain query plan ") + q->sql().join(u'\n'));
        // Copies the values the last box left bound, so a box must have been processed before this
        // is called. SQLite only describes the plan here; it does not run the read again.
        for (const QString& param : q->paramNames())
            plano.paramByName(param).setValue(q->paramByName(param).bound().value);
        std::printf("-- %s\n", nome);
        for (plano.open(); !plano.eof(); plano.next())
            std::printf("   %s\n", qPrintable(plano.fieldByName(QStringLiteral("detail")).asString()));
    }
}

// PostgreSQL: the plans the server runs (generic ones inside the box's unit), with their rows, as
// notices of auto_explain on the database log category.
void explainPostgres(Connection& c)
{
    QLoggingCategory::setFilterRules(QStringLiteral("kavro.db.debug=true"));
    // These settings last for the session, so they affect later statements on this connection
    // only. A plan appears when its statement runs, which is why run() calls this before its extra
    // boxes and after the timing. A minimum duration of 0 logs every statement, and both levels at
    // notice let the plans reach the client.
    c.executeScript(QStringLiteral(
        "load 'auto_explain';\n"
        "set auto_explain.log_min_duration = 0;\n"
        "set auto_explain.log_analyze = on;\n"
        "set auto_explain.log_timing = off;\n"
        "set auto_explain.log_nested_statements = on;\n"
        "set auto_explain.log_level = notice;\n"
        "set client_min_messages = notice"));
}

// The box work runs on this one thread: what it spends of the machine apart from the server's.
double cpuSeconds()
{
    // SQLite works inside this process and is counted; a PostgreSQL server is not. Only the
    // difference of two calls is meaningful.
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Builds the tables, times the boxes and prints one result line. The connection is declared first
// so that it outlives the queries in p and mix, and it closes on return, before the caller's
// BenchDatabase is destroyed.
void run(const QString& label, const QString& target, const Corrida& corrida)
{
    auto c = Connection::open(target);
    schema::Options install;
    install.demo = true;
    schema::install(*c, install);
    QElapsedTimer fillTimer;
    fillTimer.start();
    fill(*c, corrida.rows);
    fillHistory(*c, corrida.orders);
    // As a plant's server keeps its tables: no autovacuum of the fresh history during the timing.
    if (c->backend() == Connection::Backend::Postgres)
        c->executeScript(QStringLiteral("vacuum analyze"));
    // Covers the inserts and, on PostgreSQL, the vacuum, but not the schema's installation.
    const double fillSeconds = fillTimer.nsecsElapsed() / 1e9;
    platform::db::Database database;
    database.setHandle(c.get());
    TEstadoCaixa caixa;
    qint32 codigoSIF = 0;
    TProcessamentoCaixa p(caixa, codigoSIF);
    p.janela.empresaSelecionada = 1;
    // The signal is set before it is returned, so the label already counts as finished.
    p.criarEtiqueta = [](const TEtiqueta&) {
        platform::EndSignal fim;
        fim.set();
        return fim;
    };
    // The first 20 boxes are processed but left out of the totals, which keeps first-use costs out
    // of the averages.
    const int warmUp = 20;
    QElapsedTimer timer;
    int rejected = 0;
    const auto caixaLida = [&](const QString& texto) {
        // Emptied first, so that any text found afterwards belongs to this box.
        p.caixa.vERRO.clear();
        p.caixa.FRetorno = texto;
        p.ProcessaCaixa();
        return !p.caixa.vERRO.isEmpty();
    };
    // With --bare, each box is followed by the bare statements of a box (db_bench's) on the same
    // connection; their records take pre-labels of line 2, which the boxes leave alone.
    std::optional<BoxMix> mix;
    // Built after setHandle(), as its queries are given no connection of their own. Box 25 records
    // pre-label 1000200026.
    if (corrida.bare)
        mix.emplace(BoxMix::firstPreLabel + 100000);
    double seconds = 0;
    double cpu = 0;
    double bareSeconds = 0;
    for (int n = 0; n < warmUp + corrida.boxes; ++n) {
        timer.start();
        const double cpuInicio = cpuSeconds();
        const bool rejeitada = caixaLida(leitura(n));
        if (n >= warmUp) {
            seconds += timer.nsecsElapsed() / 1e9;
            cpu += cpuSeconds() - cpuInicio;
            rejected += rejeitada;
        }
        if (!mix)
            continue;
        timer.start();
        mix->box(n);
        if (n >= warmUp)
            bareSeconds += timer.nsecsElapsed() / 1e9;
    }
    // Rejected boxes stay in the averages: 400 boxes in 2 s print 200 boxes/s and 5 ms/box,
    // whatever the rejected count.
    std::printf("%-10s %8lld rows %6lld orders  fill %6.1f s  %4d boxes (%d rejected)  %7.1f boxes/s  "
                "%7.2f ms/box  (%.2f ms of it this process's CPU)",
        qPrintable(label), static_cast<long long>(corrida.rows), static_cast<long long>(corrida.orders),
        fillSeconds, corrida.boxes, rejected, corrida.boxes / seconds, seconds * 1e3 / corrida.boxes,
        cpu * 1e3 / corrida.boxes);
    if (mix)
        std::printf("  bare %.2f ms/box  ratio %.2fx", bareSeconds * 1e3 / corrida.boxes, seconds / bareSeconds);
    std::printf("\n");
    // Piped output is buffered; flushing shows each result as its run ends and ahead of plans
    // logged elsewhere.
    std::fflush(stdout);
    if (!corrida.explain)
        return;
    if (c->backend() == Connection::Backend::Postgres) {
        // Logging is switched on first, then two boxes run on pre-labels not used so far: the next
        // ordinary one and an export one.
        explainPostgres(*c);
        caixaLida(leitura(warmUp + corrida.boxes));
        caixaLida(leituraExportacao());
    } else {
        // The export box runs first, so the plans are asked for with its parameters.
        caixaLida(leituraExportacao());
        explainSqlite(p);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Box work per box against small and large tables"));
    options.addHelpOption();
    options.addOption({ QStringLiteral("pg"),
        QStringLiteral("PostgreSQL server URI (a database is created on it)"), QStringLiteral("uri") });
    options.addOption({ QStringLiteral("rows"), QStringLiteral("table sizes, comma separated"),
        QStringLiteral("list"), QStringLiteral("1000,1000000") });
    options.addOption({ QStringLiteral("boxes"), QStringLiteral("boxes timed per run (at most 470)"),
        QStringLiteral("n"), QStringLiteral("400") });
    options.addOption({ QStringLiteral("orders"),
        QStringLiteral("closed orders of earlier days (3 items each), comma separated"), QStringLiteral("list"),
        QStringLiteral("0") });
    options.addOption({ QStringLiteral("explain"),
        QStringLiteral("print the plans of the box's reads after each run (PostgreSQL: one more box)") });
    options.addOption({ QStringLiteral("bare"),
        QStringLiteral("after each box, db_bench's statements of a box, timed apart: the ratio of the two") });
    options.addOption({ QStringLiteral("backend"), QStringLiteral("sqlite, postgres or both"),
        QStringLiteral("name"), QStringLiteral("both") });
    options.process(app);
    const QString backend = options.value(QStringLiteral("backend"));
    Corrida corrida;
    corrida.boxes = qMin(options.value(QStringLiteral("boxes")).toInt(), 470);
    corrida.explain = options.isSet(QStringLiteral("explain"));
    corrida.bare = options.isSet(QStringLiteral("bare"));
    const QString pg = options.value(QStringLiteral("pg"));
    try {
        // Each table size is paired with each order count, so two of each make four runs per
        // backend, every one on a fresh database.
        for (const QString& r : options.value(QStringLiteral("rows")).split(u',')) {
            for (const QString& o : options.value(QStringLiteral("orders")).split(u',')) {
                corrida.rows = r.toLongLong();
                corrida.orders = o.toLongLong();
                if (backend != QLatin1String("postgres")) {
                    BenchDatabase db(QString(), corrida.rows);
                    run(QStringLiteral("sqlite"), db.target(), corrida);
                }
                // PostgreSQL runs need --pg, whichever backend is named.
                if (pg.isEmpty() || backend == QLatin1String("sqlite"))
                    continue;
                // The database name holds the process id and the row count, not the orders. Two
                // order counts thus reuse one name, which works because this object drops its
                // database at the end of each pass.
                BenchDatabase db(pg, corrida.rows);
                run(QStringLiteral("postgres"), db.target(), corrida);
            }
        }
    } catch (const std::exception& e) {
        // A failure in any run ends the whole series; the remaining sizes are not tried.
        std::fprintf(stderr, "box_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
