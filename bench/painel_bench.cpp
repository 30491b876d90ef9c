// painel_bench: the plant view's day JSON on a full plant day. Fills N lines × M boxes for today
// (spread from midnight to now) and as many for each earlier day asked for, then times the day's
// JSON: the first request (the day's summary and each line's newest records read), the refreshes
// that follow (the summary and only the last minutes' records read again), and an earlier day.
#include "bench/BenchDatabase.h"
#include "painel/PainelDia.h"
#include "platform/Settings.h"
#include "schema/SchemaInstaller.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

using platform::db::BoundValue;
using platform::db::Connection;
using platform::db::ParamType;

namespace
{

void cadastrar(Connection& c, int linhas)
{
    c.execute(QStringLiteral("insert into kavro_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao) "
                             "with recursive n(i) as (select 1 union all select i + 1 from n where i < :linhas) "
                             "select i, 1, 'LINHA ' || i from n"),
        { { QStringLiteral("LINHAS"), BoundValue { ParamType::Integer, linhas } } });
    c.executeScript(QStringLiteral(
        "insert into kavro_ven.produto (sequencial_produto, codigo_produto, descricao, peso_bruto) values (1, '101', 'A', 10);\n"
        "insert into kavro_ven.produto (sequencial_produto, codigo_produto, descricao, peso_bruto, permite_peso_padrao,\n"
        "  tipo_peso_padrao, peso_liquido, variacao_peso_padrao_minimo, variacao_peso_padrao_maximo)\n"
        "  values (2, '104', 'B', 11, 1, 'V', 10, 0.2, 0.3);\n"
        "insert into kavro_ven.produto (sequencial_produto, codigo_produto, descricao, peso_bruto) values (3, '105', 'C', 12);\n"
        "insert into kavro_ven.produto (sequencial_produto, codigo_produto, descricao, peso_bruto) values (4, '106', 'D', 8);\n"));
}

// A day's boxes de to total - 1: `caixas` per line, box i of the plant at inicio + (i / linhas) ×
// passo seconds; one record in 20 an ERROR_0015, one in 50 an ERROR_0008, the rest accepted with a
// lot entry.
void encher(Connection& c, bool pg, int linhas, int caixas, const QDateTime& inicio, double passo, qint64 primeiro,
    qint64 de, qint64 total)
{
    const QString quando = pg
        ? QStringLiteral("CAST(:inicio AS timestamp) + CAST(i / :linhas AS integer) * CAST(:passo AS double precision) * interval '1 second'")
        : QStringLiteral("datetime(:inicio, printf('+%d seconds', CAST(i / :linhas * :passo AS integer)))");
    const QString numeros = QStringLiteral("with recursive n(i) as (select CAST(:de AS bigint) union all select i + 1 from n where i < :total - 1)\n");
    const QString aceita = QStringLiteral("(i % 20 <> 7 and i % 50 <> 3)");
    platform::db::ParamValues p;
    p.insert(QStringLiteral("TOTAL"), BoundValue { ParamType::Integer, total });
    p.insert(QStringLiteral("DE"), BoundValue { ParamType::Integer, de });
    p.insert(QStringLiteral("LINHAS"), BoundValue { ParamType::Integer, linhas });
    p.insert(QStringLiteral("PASSO"), BoundValue { ParamType::Float, passo });
    p.insert(QStringLiteral("INICIO"), BoundValue { ParamType::DateTime, inicio });
    p.insert(QStringLiteral("PRIMEIRO"), BoundValue { ParamType::Integer, primeiro });
    c.execute(QStringLiteral("insert into kavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto,\n"
                             "  peso, peso_padrao_real)\n")
            + numeros
            + QStringLiteral("select :primeiro + i, 'B' || (:primeiro + i), i % 4 + 1,\n"
                             "       CASE WHEN i % 4 = 1 THEN 10 ELSE 8 + (i % 4000) * 7919 % 4000 / 1000.0 END,\n"
                             "       CASE WHEN i % 4 = 1 THEN 9.85 + (i % 400) * 7919 % 400 / 1000.0 END\n"
                             "  from n where ")
            + aceita,
        p);
    c.execute(QStringLiteral("insert into kavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao,\n"
                             "  id_lote_entrada, data_criacao, mensagem_erro)\n")
            + numeros + QStringLiteral("select :primeiro + i, i % :linhas + 1,\n       CASE WHEN ") + aceita
            + QStringLiteral(" THEN :primeiro + i END, ") + quando
            + QStringLiteral(",\n       CASE WHEN i % 20 = 7 THEN 'ERROR_0015: fora do peso padrão'\n"
                             "            WHEN i % 50 = 3 THEN 'ERROR_0008: Peso abaixo do permitido'\n"
                             "            ELSE 'Gerado Lote Entrada' END\n  from n"),
        p);
}

// The same in statements of a few thousand records: on PostgreSQL every box updates its line's
// summary rows, and one statement updating a row thousands of times chains as many row versions.
void encherEmPartes(Connection& c, bool pg, int linhas, int caixas, const QDateTime& inicio, double passo,
    qint64 primeiro, qint64 de, qint64 ate)
{
    constexpr qint64 parte = 4000;
    for (qint64 i = de; i < ate; i += parte)
        encher(c, pg, linhas, caixas, inicio, passo, primeiro, i, std::min(i + parte, ate));
}

double ms(QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

// Today up to five minutes ago, then the summary stamped as a live plant leaves it (each row last
// changed by its own boxes, long before), then the last five minutes' boxes; the earlier days
// before.
void encherPlanta(const QString& alvo, bool pg, bool compactar, int linhas, int caixas, int diasAntes)
{
    auto escrita = Connection::open(alvo);
    schema::install(*escrita, {});
    cadastrar(*escrita, linhas);
    const QDateTime agora = QDateTime::currentDateTime();
    const QDateTime hoje = agora.date().startOfDay();
    const double passoHoje = std::max<qint64>(1, hoje.secsTo(agora)) / double(caixas);
    for (int d = 1; d <= diasAntes; ++d)
        encherEmPartes(*escrita, pg, linhas, caixas, hoje.addDays(-d), 86400.0 / caixas,
            qint64(d) * linhas * caixas + 1, 0, qint64(linhas) * caixas);
    const qint64 total = qint64(linhas) * caixas;
    const qint64 recentes = std::clamp<qint64>(qint64(total - (hoje.secsTo(agora) - 300) / passoHoje * linhas), 0, total);
    encherEmPartes(*escrita, pg, linhas, caixas, hoje, passoHoje, 1, 0, total - recentes);
    escrita->executeScript(QStringLiteral("update kavro_pcp.resumo_producao_faixa set alterado = dia;\n"
                                          "update kavro_pcp.resumo_producao_peso set alterado = dia"));
    // A statement of thousands of boxes leaves each summary row it touched as many versions, which
    // no one can prune before it commits: tables ten times their size. A station commits each box,
    // and PostgreSQL prunes the row's earlier versions within its page, as the compaction does.
    if (pg && compactar)
        escrita->executeScript(QStringLiteral("vacuum full kavro_pcp.resumo_producao_codigo, "
                                              "kavro_pcp.resumo_producao_faixa, kavro_pcp.resumo_producao_peso"));
    encherEmPartes(*escrita, pg, linhas, caixas, hoje, passoHoje, 1, total - recentes, total);
    // A live plant's records have been vacuumed by autovacuum as the day went; just filled, they
    // would be vacuumed while the requests are timed, and the first reads would mark them checked.
    if (pg)
        escrita->executeScript(QStringLiteral("vacuum analyze"));
}

void detalhar(Connection& leitura, painel::PainelDia& painel, int linhas)
{
    QElapsedTimer t;
    painel::ConsultaDia consulta(leitura);
    const QDateTime agora = consulta.agora();
    t.start();
    QList<qint64> todas;
    for (int l = 1; l <= linhas; ++l)
        todas.append(l);
    consulta.ultimos(todas, agora.date().startOfDay(), agora.date().addDays(1).startOfDay(), 50);
    std::printf("ultimos x%d: %.1f ms\n", linhas, ms(t));
    t.restart();
    consulta.periodo(agora.addSecs(-120), agora.date().addDays(1).startOfDay());
    std::printf("records of the last 2 min: %.1f ms\n", ms(t));
    t.restart();
    consulta.resumo(agora.date());
    std::printf("whole summary: %.1f ms\n", ms(t));
    t.restart();
    painel.texto(QDate());
    std::printf("a refresh's JSON text: %.1f ms\n", ms(t));
}

void medir(const QString& rotulo, const QString& alvo, double segundosEnchimento, int linhas, int caixas,
    int diasAntes, int refrescos)
{
    auto leitura = Connection::open(alvo, Connection::Access::ReadOnly);
    painel::PainelDia painel(*leitura, {});
    QElapsedTimer t;
    t.start();
    QByteArray json = painel.texto(QDate());
    const double primeiro = ms(t);
    QVector<double> vezes;
    for (int i = 0; i < refrescos; ++i) {
        t.restart();
        json = painel.texto(QDate());
        vezes.append(ms(t));
    }
    std::sort(vezes.begin(), vezes.end());
    if (qEnvironmentVariableIsSet("PAINEL_DETALHE"))
        detalhar(*leitura, painel, linhas);
    double ontem = 0;
    if (diasAntes > 0) {
        t.restart();
        painel.texto(QDate::currentDate().addDays(-1));
        ontem = ms(t);
    }
    std::printf("| %s | %d × %d | %d | %.0f s | %.0f ms | %.1f ms | %.1f ms | %.0f ms | %lld kB |\n",
        qPrintable(rotulo), linhas, caixas, diasAntes, segundosEnchimento, primeiro,
        vezes.isEmpty() ? 0.0 : vezes[vezes.size() / 2], vezes.isEmpty() ? 0.0 : vezes[vezes.size() * 99 / 100],
        ontem, qint64(json.size() / 1024));
    std::fflush(stdout);
}

// A fresh plant filled and measured; kept afterwards with `guardar`, its place printed.
void encherEMedir(const QString& rotulo, const QString& servidor, bool guardar, bool compactar, int linhas,
    int caixas, int diasAntes, int refrescos)
{
    BenchDatabase banco(servidor, qint64(linhas) * caixas);
    if (guardar) {
        banco.keep();
        std::fprintf(stderr, "painel_bench: the plant stays in %s\n", qPrintable(banco.target()));
    }
    QElapsedTimer enchimento;
    enchimento.start();
    encherPlanta(banco.target(), !servidor.isEmpty(), compactar, linhas, caixas, diasAntes);
    medir(rotulo, banco.target(), enchimento.nsecsElapsed() / 1e9, linhas, caixas, diasAntes, refrescos);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Filling a plant's day is a few statements of hundreds of thousands of rows each.
    platform::Settings::instance().setValue(QStringLiteral("database/statement_timeout_ms"), 0);
    QCommandLineParser opcoes;
    opcoes.addHelpOption();
    opcoes.addOption({ QStringLiteral("backend"), QStringLiteral("sqlite, postgres or both"), QStringLiteral("b"), QStringLiteral("sqlite") });
    opcoes.addOption({ QStringLiteral("pg"), QStringLiteral("PostgreSQL server URI (a database is created on it)"), QStringLiteral("uri") });
    opcoes.addOption({ QStringLiteral("lines"), QStringLiteral("lines"), QStringLiteral("n"), QStringLiteral("40") });
    opcoes.addOption({ QStringLiteral("boxes"), QStringLiteral("records per line and day"), QStringLiteral("n"), QStringLiteral("20000") });
    opcoes.addOption({ QStringLiteral("days-before"), QStringLiteral("earlier days filled too"), QStringLiteral("n"), QStringLiteral("1") });
    opcoes.addOption({ QStringLiteral("refreshes"), QStringLiteral("refreshes timed"), QStringLiteral("n"), QStringLiteral("50") });
    opcoes.addOption({ QStringLiteral("bloated"),
        QStringLiteral("PostgreSQL: leave the summary tables as the fill's large statements bloat them") });
    opcoes.addOption({ QStringLiteral("keep"), QStringLiteral("leave the filled plant in place and print where") });
    opcoes.addOption({ QStringLiteral("reuse"),
        QStringLiteral("measure a plant kept before (data folder or URI) without filling one; its boxes are as old "
                       "as it is, so a refresh finds nothing new"),
        QStringLiteral("folder|uri") });
    opcoes.process(app);
    const QString backend = opcoes.value(QStringLiteral("backend"));
    const int linhas = opcoes.value(QStringLiteral("lines")).toInt();
    const int caixas = opcoes.value(QStringLiteral("boxes")).toInt();
    const int dias = opcoes.value(QStringLiteral("days-before")).toInt();
    const int refrescos = opcoes.value(QStringLiteral("refreshes")).toInt();
    std::printf("| backend | lines × records | earlier days | fill | first request | refresh p50 | refresh p99 | earlier day | JSON |\n"
                "|---|---|---:|---:|---:|---:|---:|---:|---:|\n");
    const bool guardar = opcoes.isSet(QStringLiteral("keep"));
    const bool compactar = !opcoes.isSet(QStringLiteral("bloated"));
    try {
        if (opcoes.isSet(QStringLiteral("reuse"))) {
            const QString alvo = opcoes.value(QStringLiteral("reuse"));
            medir(alvo.contains(QLatin1String("://")) ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"), alvo, 0,
                linhas, caixas, dias, refrescos);
            return 0;
        }
        if (backend == QLatin1String("sqlite") || backend == QLatin1String("both"))
            encherEMedir(QStringLiteral("SQLite"), QString(), guardar, compactar, linhas, caixas, dias, refrescos);
        if (backend == QLatin1String("postgres") || backend == QLatin1String("both")) {
            if (!opcoes.isSet(QStringLiteral("pg"))) {
                std::fprintf(stderr, "--pg URI is needed for PostgreSQL\n");
                return 2;
            }
            encherEMedir(QStringLiteral("PostgreSQL"), opcoes.value(QStringLiteral("pg")), guardar, compactar, linhas,
                caixas, dias, refrescos);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "painel_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
