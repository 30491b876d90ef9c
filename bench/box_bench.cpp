// The box work of the reading thread, called directly: order resolution, checks, lot entry,
// production record and label request (answered at once: no printer), against tables that
// already hold N lot entries and production records.
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/PgConnection.h"
#include "schema/SchemaInstaller.h"
#include "station/TProcessamentoCaixa.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

using platform::db::Connection;

namespace
{

void fill(Connection& c, qint64 rows)
{
    const QString serie
        = QStringLiteral("with recursive n (i) as (select 1 union all select i + 1 from n where i < %1)\n")
              .arg(rows);
    // History spread over the other orders' items, as earlier days leave it.
    c.executeScript(
        QStringLiteral("insert into kavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, id_tabela_pcp, "
                       "id_item_tabela_pcp, sequencial_produto, producao, peso, quantidade)\n")
        + serie
        + QStringLiteral("select 10000000 + i, cast(10000000 + i as varchar(30)), 111, 1110 + (i % 4) + 1, "
                         "(i % 4) + 1, 1, 10, 10 from n"));
    c.executeScript(QStringLiteral("insert into kavro_pcp.producao_automatica (id_producao_automatica, "
                                   "id_linha_producao, id_pre_etiqueta, id_lote_entrada, mensagem_erro)\n")
        + serie
        + QStringLiteral(
            "select 10000000 + i, 1, 2000000000 + i, 10000000 + i, 'Gerado Lote Entrada' from n"));
    if (c.backend() == Connection::Backend::Postgres)
        c.executeScript(QStringLiteral("analyze"));
}

QString leitura(int n)
{
    // product 101 is on pre-labels 1, 5, 9, ... of line 1
    return QStringLiteral("000000101%1RA 10 12345g").arg(1000100000 + 4 * n + 1);
}

void run(const QString& label, const QString& target, qint64 rows, int boxes)
{
    auto c = Connection::open(target);
    schema::Options install;
    install.demo = true;
    schema::install(*c, install);
    QElapsedTimer fillTimer;
    fillTimer.start();
    fill(*c, rows);
    const double fillSeconds = fillTimer.nsecsElapsed() / 1e9;
    platform::db::Database database;
    database.setHandle(c.get());
    TEstadoCaixa caixa;
    qint32 codigoSIF = 0;
    TProcessamentoCaixa p(caixa, codigoSIF);
    p.janela.empresaSelecionada = 1;
    p.criarEtiqueta = [](const TEtiqueta&) {
        platform::EndSignal fim;
        fim.set();
        return fim;
    };
    const int warmUp = 20;
    QElapsedTimer timer;
    int rejected = 0;
    for (int n = 0; n < warmUp + boxes; ++n) {
        if (n == warmUp)
            timer.start();
        p.caixa.vERRO.clear();
        p.caixa.FRetorno = leitura(n);
        p.ProcessaCaixa();
        rejected += n >= warmUp && !p.caixa.vERRO.isEmpty();
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("%-10s %10lld rows  fill %7.1f s  %5d boxes (%d rejected)  %7.1f boxes/s  %8.2f ms/box\n",
        qPrintable(label), static_cast<long long>(rows), fillSeconds, boxes, rejected, boxes / seconds,
        seconds * 1e3 / boxes);
    std::fflush(stdout);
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
    options.process(app);
    const int boxes = qMin(options.value(QStringLiteral("boxes")).toInt(), 470);
    const QString pg = options.value(QStringLiteral("pg"));
    try {
        for (const QString& s : options.value(QStringLiteral("rows")).split(u',')) {
            const qint64 rows = s.toLongLong();
            {
                QTemporaryDir folder;
                run(QStringLiteral("sqlite"), folder.path(), rows, boxes);
            }
            if (pg.isEmpty())
                continue;
            const QString name = QStringLiteral("kavro_box_bench_%1").arg(QCoreApplication::applicationPid());
            Connection::open(pg)->executeScript(QStringLiteral("create database %1").arg(name));
            run(QStringLiteral("postgres"), platform::db::PgConnection::uriWithDatabase(pg, name), rows,
                boxes);
            Connection::open(pg)->executeScript(QStringLiteral("drop database %1 with (force)").arg(name));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "box_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
