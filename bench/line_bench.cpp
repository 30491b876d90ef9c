// End to end on a Torfresma line: a headless station (estacao) with the printer simulator taking
// its labels, and a controller in this program that sends the next reading as soon as the reply
// to the last one arrives; boxes/s per window of boxes, reading -> reply latency, disk syncs per
// box on SQLite. A second mode runs K stations, each on its own line, against one PostgreSQL
// server at a pace. Run by hand; see README.md.
#include "LinhaBench.h"

#include <QCommandLineParser>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <memory>

using namespace linhabench;

namespace
{

// The day so far on every bench line: `caixas` accepted boxes on its first pre-labels, with ids
// from the sequences as the station takes them.
void preencherDia(Connection& c, int caixas)
{
    c.executeScript(QStringLiteral(
        "insert into kavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, "
        "sequencial_produto,\n"
        "    peso, quantidade, tara_total, id_tabela_pcp, id_item_tabela_pcp, id_linha_producao, producao,\n"
        "    data_etiqueta, id_pre_etiqueta)\n"
        "with recursive n (i) as (select 1 union all select i + 1 from n where i < %1)\n"
        "select nextval('kavro_pcp.sq_lote_entrada'), 'H' || cast(l.id_linha_producao * 100000 + n.i as "
        "varchar(20)),\n"
        "       sysdate(), 1, 10.5, 5, 0.5, 100000 + l.id_linha_producao, (100000 + l.id_linha_producao) * "
        "10 + 1,\n"
        "       l.id_linha_producao, 1, sysdate(), 1000000000 + l.id_linha_producao * 100000 + n.i\n"
        "  from kavro_pcp.linha_producao l\n"
        " cross join n\n"
        " where l.id_linha_producao >= %2;\n"
        "insert into kavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
        "id_pre_etiqueta,\n"
        "    id_lote_entrada, id_tabela_pcp, data_producao, data_criacao, usuario_criacao, string_plc,\n"
        "    mensagem_erro)\n"
        "select nextval('kavro_pcp.sq_producao_automatica'), le.id_linha_producao, le.id_pre_etiqueta,\n"
        "       le.id_lote_entrada, le.id_tabela_pcp, le.data_producao, sysdate(), db_user(), 'history',\n"
        "       'Gerado Lote Entrada'\n"
        "  from kavro_pcp.lote_entrada le\n"
        " where le.id_linha_producao >= %2\n"
        " order by le.id_lote_entrada;\n")
                        .arg(caixas)
                        .arg(kPrimeiraLinha));
    // The rows have just been loaded in bulk, so PostgreSQL's planner has no fresh statistics on
    // them until this runs.
    if (c.backend() == Connection::Backend::Postgres)
        c.executeScript(QStringLiteral("analyze"));
}

// What the database holds after a run, as contar reads it, independent of the replies the
// controller saw.
struct Contagem {
    double lotes = 0;
    double aceitos = 0;
    double rejeitados = 0;
    double duplicados = 0; // pre-labels with more than one accepted box
};

// A producao_automatica row with a lot entry is an accepted box, one without is a rejected one.
// Boxes put in by preencherDia count too: a history of 1000 and 20000 accepted boxes show as
// 21000.
Contagem contar(Connection& c)
{
    Contagem n;
    const QString linhas = QStringLiteral(" id_linha_producao >= %1").arg(kPrimeiraLinha);
    n.lotes = escalar(c, QStringLiteral("select count(*) from kavro_pcp.lote_entrada where") + linhas);
    n.aceitos = escalar(c,
        QStringLiteral(
            "select count(*) from kavro_pcp.producao_automatica where id_lote_entrada is not null and")
            + linhas);
    n.rejeitados = escalar(c,
        QStringLiteral("select count(*) from kavro_pcp.producao_automatica where id_lote_entrada is null and")
            + linhas);
    // The inner query keeps one row for each pre-label accepted more than once and the outer one
    // counts those rows, so a pre-label accepted three times adds 1, not 2.
    n.duplicados = escalar(c,
        QStringLiteral("select count(*) from (select id_pre_etiqueta from kavro_pcp.producao_automatica\n"
                       " where id_lote_entrada is not null and")
            + linhas + QStringLiteral(" group by id_pre_etiqueta having count(*) > 1) d"));
    return n;
}

// ---- figures

double percentil(QVector<double> valores, double p)
{
    if (valores.isEmpty())
        return 0;
    // The values came in by copy, so sorting leaves the caller's list in the order of the boxes.
    std::sort(valores.begin(), valores.end());
    // The index is p times the count, rounded down and held to the last element. Of 100 values,
    // 0.5 takes index 50 and 0.99 index 99; 1.0 would give 100 and is cut to 99, which is how
    // callers get the maximum.
    return valores[std::min<qsizetype>(valores.size() - 1, qsizetype(p * valores.size()))];
}

// Sends and replies are paired by index, in nanoseconds. The range takes de but not ate and ends
// early at the last reply, so a reading still awaiting its answer gives no latency.
QVector<double> latenciasMs(const Controlador& c, int de, int ate)
{
    QVector<double> ms;
    for (int i = de; i < ate && i < c.respostas.size(); ++i)
        ms << (c.respostas[i] - c.envios[i]) / 1e6;
    return ms;
}

// The most readings the lines sent within any span of `janelaNs`: lines spread over the beat send
// one at a time; a larger figure means the lines sent in bursts and a box waited for the others'.
int rajadaMaxima(QVector<qint64> envios, qint64 janelaNs)
{
    // The sends arrive grouped by line; the sliding window below needs them in order of time.
    std::sort(envios.begin(), envios.end());
    int maior = 0;
    for (qsizetype i = 0, j = 0; i < envios.size(); ++i) {
        // j moves up until the span from j to i fits the window; a span of exactly janelaNs still
        // fits. Sends at 0, 4, 9 and 20 ms with a 10 ms window give 3, and by the last one j has
        // reached i itself.
        while (envios[i] - envios[j] > janelaNs)
            ++j;
        maior = std::max(maior, int(i - j + 1));
    }
    return maior;
}

// Windows numbered by the box of the day (`antes` boxes came before the run).
void imprimirJanelas(const Controlador& c, int janela, int antes)
{
    std::printf("  %-13s %9s %9s %9s\n", "boxes", "boxes/s", "p50 ms", "p99 ms");
    const int n = c.respondidas();
    for (int de = 0; de < n; de += janela) {
        // The last window is shorter when the boxes don't divide evenly; its rate uses its real
        // size, ate - de.
        const int ate = std::min(n, de + janela);
        // A window starts at the last reply of the one before, not at its own first send, so the
        // windows join without gaps and the time between a reply and the next reading is counted.
        const qint64 inicio = de == 0 ? c.envios[0] : c.respostas[de - 1];
        const double segundos = (c.respostas[ate - 1] - inicio) / 1e9;
        const auto ms = latenciasMs(c, de, ate);
        std::printf("  %6d-%-6d %9.1f %9.1f %9.1f\n", antes + de + 1, antes + ate, (ate - de) / segundos,
            percentil(ms, 0.5), percentil(ms, 0.99));
    }
    const auto ms = latenciasMs(c, 0, n);
    // Needs at least one reply, since it reads the element n - 1; vazao checks this before
    // calling.
    std::printf("  %-13s %9.1f %9.1f %9.1f\n", "all", n / ((c.respostas[n - 1] - c.envios[0]) / 1e9),
        percentil(ms, 0.5), percentil(ms, 0.99));
}

// The first figures come from the database, while erros is the controllers' own count of error
// replies.
void imprimirContagem(const Contagem& n, int erros)
{
    std::printf("  lot entries %.0f, accepted records %.0f, rejected records %.0f, error replies %d, "
                "duplicates %.0f\n",
        n.lotes, n.aceitos, n.rejeitados, erros, n.duplicados);
}

// The separation lots the run opened and the boxes they took as samples.
void imprimirLotes(Connection& c)
{
    // Lots are counted over the whole table, samples only on the bench lines.
    std::printf("  separation lots %.0f, samples %.0f\n",
        escalar(c, QStringLiteral("select count(*) from kavro_pcp.lote_separacao")),
        escalar(c,
            QStringLiteral("select count(*) from kavro_pcp.pre_etiqueta where amostra = 'S' and id_linha_producao >= %1")
                .arg(kPrimeiraLinha)));
}

// ---- the two modes

void vazao(const QString& servidor, int historico, int caixas, int janela, bool sincronizacoes, Forma f)
{
    QTemporaryDir pasta;
    // Any non-empty LINE_BENCH_KEEP leaves the folder on disk after the run, so it can be looked
    // at.
    pasta.setAutoRemove(qEnvironmentVariableIsEmpty("LINE_BENCH_KEEP"));
    Banco banco(servidor, pasta.path());
    // Labels on memory: the printer's own file writes stay off the station's disk.
    QTemporaryDir etiquetas(
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/line_bench-XXXXXX") : QString());
    Impressora impressora(etiquetas.path());
    // The port is picked before the plant is created because the plant's data and the controller
    // must both name the same one.
    const quint16 porta = portaLivre();
    {
        // The inner block ends the setup connection before the station starts on the same
        // database.
        auto c = Connection::open(banco.alvo());
        // The plant gets pre-labels for the history as well as for the run, since preencherDia
        // uses up the first ones.
        criarPlanta(*c, { porta }, historico + caixas, impressora.porta(), f);
        if (historico > 0)
            preencherDia(*c, historico);
    }

    QStringList leituras;
    // Readings begin after the history's pre-labels: with a history of 5000 the first box sent is
    // 5001.
    for (int n = historico + 1; n <= historico + caixas; ++n)
        leituras << leitura(kPrimeiraLinha, n, f);
    Controlador controlador(porta, leituras, 0, 0);
    // Syncs are counted only on SQLite, where the station itself writes the database files.
    Estacao estacao(banco.alvo(), pasta.path(), kPrimeiraLinha, sincronizacoes && banco.sqlite());
    const bool completo = aguardar({ &controlador }, 60000);
    // The station is stopped before anything is counted, so the figures below are not taken while
    // it is still writing.
    estacao.parar();

    std::printf("%s: %d of %d boxes answered after %d boxes of the day%s\n",
        banco.sqlite() ? "sqlite" : "postgres", controlador.respondidas(), caixas, historico,
        completo ? "" : " (the station stopped answering)");
    if (controlador.respondidas() > 0)
        imprimirJanelas(controlador, janela, historico);
    imprimirContagem(contar(*Connection::open(banco.alvo())), controlador.erros);
    if (f == Forma::Lotes)
        imprimirLotes(*Connection::open(banco.alvo()));
    // A negative count means there is none to report, and the line is left out. The std::max below
    // avoids dividing by zero when no box was answered.
    if (const long n = estacao.sincronizacoes(); n >= 0)
        std::printf(
            "  disk syncs (fsync + fdatasync of the station, start and end included): %ld, %.2f per box\n", n,
            double(n) / std::max(1, controlador.respondidas()));
    std::fflush(stdout);
}

// Where in the beat each line sends its box: "random" as independent lines do (the same draw in
// every run, so that runs compare), "even" one after another at equal spans, "together" all at once.
QVector<int> fases(const QString& modo, int estacoes, int ritmoMs)
{
    // The seed is a constant, which is what makes the draws repeat from run to run.
    QRandomGenerator sorteio(20261218);
    QVector<int> atrasos;
    for (int i = 0; i < estacoes; ++i) {
        // Multiplying before dividing keeps the spans even when the beat doesn't divide exactly: 3
        // stations at 2000 ms start at 0, 666 and 1333 ms.
        if (modo == QLatin1String("even"))
            atrasos << ritmoMs * i / estacoes;
        else if (modo == QLatin1String("together"))
            atrasos << 0;
        else if (modo == QLatin1String("random"))
            atrasos << int(sorteio.bounded(ritmoMs));
        else
            falha(QStringLiteral("--phases is random, even or together, not %1").arg(modo));
    }
    return atrasos;
}

// Works out the phases first, so that a wrong mode name is found before any database or process
// exists. Then it creates the plant, starts one controller and one station per line, holds every
// line until all are connected, and stops the stations before it reads the results.
void frota(const QString& servidor, int estacoes, int ritmoMs, int segundos, const QString& modoFases, Forma f)
{
    const QVector<int> atrasos = fases(modoFases, estacoes, ritmoMs);
    QTemporaryDir pasta;
    pasta.setAutoRemove(qEnvironmentVariableIsEmpty("LINE_BENCH_KEEP"));
    Banco banco(servidor, pasta.path());
    QTemporaryDir etiquetas(
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/line_bench-XXXXXX") : QString());
    Impressora impressora(etiquetas.path());
    // The run is set by a number of boxes, not by a clock: 60 s at 2000 ms gives 30 boxes per
    // line. A run shorter than one beat still sends one.
    const int caixas = std::max(1, segundos * 1000 / ritmoMs);
    QList<quint16> portas;
    // All ports are gathered before criarPlanta, which takes them as one list; portas[i] belongs
    // to line kPrimeiraLinha + i.
    for (int i = 0; i < estacoes; ++i)
        portas << portaLivre();
    criarPlanta(*Connection::open(banco.alvo()), portas, caixas, impressora.porta(), f);

    std::vector<std::unique_ptr<Controlador>> controladores;
    std::vector<std::unique_ptr<Estacao>> processos;
    // Borrowed pointers for aguardar and the callbacks; the controllers are owned by
    // controladores, which is declared earlier and so outlives this list.
    QList<Controlador*> todos;
    for (int i = 0; i < estacoes; ++i) {
        const int linha = kPrimeiraLinha + i;
        QStringList leituras;
        for (int n = 1; n <= caixas; ++n)
            leituras << leitura(linha, n, f);
        controladores.push_back(std::make_unique<Controlador>(portas[i], leituras, ritmoMs, atrasos[i]));
        todos << controladores.back().get();
        processos.push_back(std::make_unique<Estacao>(banco.alvo(), pasta.path(), linha, false));
    }
    // The plant in operation: no line's boxes while other stations are still starting (40 station
    // starts take the machine for seconds), then every line at its pace.
    int conectados = 0;
    for (Controlador* c : todos)
        c->aoConectar = [&conectados, &todos] {
            if (++conectados == todos.size())
                for (Controlador* outro : todos)
                    outro->largar();
        };
    // The limit grows with the pace, so that a slow beat isn't taken for a dead station: 2000 ms
    // keeps the 60 s minimum, 10000 ms gives 100 s.
    const bool completo = aguardar(todos, std::max(60000, 10 * ritmoMs));
    for (auto& p : processos)
        p->parar();
    if (!pasta.autoRemove())
        std::printf("  stations' folder kept: %s\n", qPrintable(pasta.path()));

    // A new server session plans each statement afresh for its first few executions and fills its
    // catalogue caches: the figures after each line's first boxes are the line's steady state.
    constexpr int kAquecimento = 10;
    QVector<double> ms;
    QVector<double> msEstavel;
    int respondidas = 0;
    int erros = 0;
    int perdidas = 0;
    QVector<qint64> envios;
    for (int i = 0; i < estacoes; ++i) {
        const auto& c = controladores[i];
        // Sends of all lines go into one list, because rajadaMaxima looks for bursts across lines.
        envios += c->envios;
        if (!c->terminou())
            std::printf("  line %d: %d of %d boxes answered\n", kPrimeiraLinha + i, c->respondidas(), caixas);
        ms += latenciasMs(*c, 0, c->respondidas());
        // A line with fewer answers than the warm-up adds nothing here: with 7 replies the range
        // is 7 to 7. Its latencies still count in ms.
        msEstavel += latenciasMs(*c, std::min(kAquecimento, c->respondidas()), c->respondidas());
        respondidas += c->respondidas();
        erros += c->erros;
        perdidas += c->batidasPerdidas;
    }
    std::printf("postgres, %d stations, a box every %d ms each, phases %s: %d of %d boxes answered%s\n",
        estacoes, ritmoMs, qPrintable(modoFases), respondidas, caixas * estacoes,
        completo ? "" : " (a station stopped answering)");
    std::printf(
        "  reading -> reply: p50 %.1f ms, p99 %.1f ms, max %.1f ms; beats skipped (reply still awaited) %d\n",
        percentil(ms, 0.5), percentil(ms, 0.99), percentil(ms, 1.0), perdidas);
    // The window is in nanoseconds, so 10'000'000 is the 10 ms of the text.
    std::printf("  readings sent within one 10 ms: at most %d\n", rajadaMaxima(envios, 10'000'000));
    // Empty when no line got past its first 10 boxes; percentil would then print zeros that look
    // like measurements.
    if (!msEstavel.isEmpty())
        std::printf("  after each line's first %d boxes: p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", kAquecimento,
            percentil(msEstavel, 0.5), percentil(msEstavel, 0.99), percentil(msEstavel, 1.0));
    imprimirContagem(contar(*Connection::open(banco.alvo())), erros);
    std::fflush(stdout);
}

} // namespace

// --stations chooses the fleet run and returns from there, so --backend, --boxes, --window,
// --history and --syncs have no effect with it. Otherwise one station runs on each chosen backend,
// SQLite first. An exception from either mode ends the program with 1.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    relogio.start();
    QCommandLineParser opcoes;
    opcoes.setApplicationDescription(QStringLiteral("Headless stations on Torfresma lines, end to end"));
    opcoes.addHelpOption();
    opcoes.addOptions({
        { "backend", "sqlite, postgres or both (one station, as fast as replies come).", "name", "sqlite" },
        { "pg", "PostgreSQL server URI (a database is created on it and dropped).", "uri" },
        { "boxes", "Boxes (pre-labels) of the one-station run.", "n", "20000" },
        { "window", "Boxes per window of the figures.", "n", "1000" },
        { "history", "Accepted boxes the line has already made today when the station starts.", "n", "0" },
        { "syncs", "SQLite: count the station's fsync/fdatasync calls under strace." },
        { "stations", "Run this many stations, each on its own line, against the PostgreSQL server.", "k" },
        { "pace", "With --stations: milliseconds between two boxes of a line.", "ms", "2000" },
        { "seconds", "With --stations: how long each line runs.", "s", "60" },
        { "phases", "With --stations: where in the beat each line sends (random, even, together).", "mode",
            "random" },
        { "bin", "Folder of estacao and sim_printer (default: this program's).", "folder" },
        { "shape", "What the lines make: simples (product 101) or lotes (three products, two in separation "
                   "lots, one of them sampled).",
            "name", "simples" },
    });
    opcoes.process(app);
    // Set before either mode starts, as both launch the programs found there. applicationDirPath
    // needs the QCoreApplication created above.
    pastaProgramas = opcoes.isSet(QStringLiteral("bin"))
        ? QDir(opcoes.value(QStringLiteral("bin"))).absolutePath()
        : QCoreApplication::applicationDirPath();
    const QString pg = opcoes.value(QStringLiteral("pg"));
    const QString backend = opcoes.value(QStringLiteral("backend"));
    try {
        const Forma f = forma(opcoes.value(QStringLiteral("shape")));
        if (opcoes.isSet(QStringLiteral("stations"))) {
            if (pg.isEmpty())
                falha(QStringLiteral("--stations needs --pg"));
            frota(pg, opcoes.value(QStringLiteral("stations")).toInt(),
                opcoes.value(QStringLiteral("pace")).toInt(),
                opcoes.value(QStringLiteral("seconds")).toInt(), opcoes.value(QStringLiteral("phases")), f);
            return 0;
        }
        // The upper limit leaves room for timed boxes within the 100000 numbers each line has.
        const int historico = std::clamp(opcoes.value(QStringLiteral("history")).toInt(), 0, 90000);
        if (historico > 0 && f != Forma::Simples)
            falha(QStringLiteral("--history fills the day of the simples shape only"));
        // History and run together stay at 99999 or less, so a line's box numbers never reach
        // those of the next line. With a history of 90000, the default 20000 boxes are cut to
        // 9999.
        const int caixas = std::clamp(opcoes.value(QStringLiteral("boxes")).toInt(), 1, 99999 - historico);
        // imprimirJanelas steps by this value, so zero would keep its loop from ever moving on.
        const int janela = std::max(1, opcoes.value(QStringLiteral("window")).toInt());
        const bool sincronizacoes = opcoes.isSet(QStringLiteral("syncs"));
        if (backend == QLatin1String("sqlite") || backend == QLatin1String("both"))
            vazao(QString(), historico, caixas, janela, sincronizacoes, f);
        if (backend == QLatin1String("postgres") || backend == QLatin1String("both")) {
            // Checked only when the PostgreSQL turn comes: with "both" the SQLite run has already
            // been made and printed.
            if (pg.isEmpty())
                falha(QStringLiteral("the postgres backend needs --pg"));
            vazao(pg, historico, caixas, janela, false, f);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "line_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
