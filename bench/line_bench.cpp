// End to end on a Torfresma line: a headless station (estacao) with the printer simulator taking
// its labels, and a controller in this program that sends the next reading as soon as the reply
// to the last one arrives; boxes/s per window of boxes, reading -> reply latency, disk syncs per
// box on SQLite. A second mode runs K stations, each on its own line, against one PostgreSQL
// server at a pace. Run by hand; see README.md.
#include "platform/db/Connection.h"
#include "platform/db/PgConnection.h"
#include "schema/SchemaInstaller.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

using platform::db::Connection;

namespace
{

constexpr int kPrimeiraLinha = 11; // bench lines follow the demo's four
const QByteArray kOk = QByteArray("200: Transa\xe7\xe3o OK");

QElapsedTimer relogio; // one clock for every controller

[[noreturn]] void falha(const QString& texto)
{
    throw std::runtime_error(texto.toStdString());
}

QString pastaProgramas; // estacao and sim_printer

QString programa(const QString& nome)
{
    return pastaProgramas + QLatin1Char('/') + nome;
}

quint16 portaLivre()
{
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        falha(QStringLiteral("no free port: ") + s.errorString());
    return s.serverPort();
}

// ---- the plant

double escalar(Connection& c, const QString& sql)
{
    const auto r = c.execute(sql);
    return r.rows.isEmpty() ? 0 : r.rows[0][0].toDouble();
}

// `linhas` Torfresma lines from kPrimeiraLinha on, each with its controller port, an order of the
// day and `preEtiquetas` pre-labels of product 101; every station's labels go to the printer.
void criarPlanta(Connection& c, const QList<quint16>& portas, int preEtiquetas, quint16 impressora)
{
    schema::Options opcoes;
    opcoes.demo = true;
    schema::install(c, opcoes);
    QString sql;
    for (int i = 0; i < portas.size(); ++i) {
        const int linha = kPrimeiraLinha + i;
        sql += QStringLiteral(
            "insert into kavro_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa,\n"
            "    utiliza_esteira_automatizada, fornecedor_esteira_automat, timeout_pesagem, "
            "imprime_etiqueta_erro,\n"
            "    id_layout_pre_etq_erro, host_automatizacao, port_automatizacao, tipo_processo, "
            "codigo_fabrica,\n"
            "    desativar_controle_pc_produz, permite_selecionar_op, codigo_almoxarifado_producao)\n"
            "values (%1, 1, 'LINHA %1 - BENCH TORFRESMA', 1, 1, 'Torfresma', 200, 0, 3, '127.0.0.1', %2, "
            "'D',\n"
            "    '%1', 0, 0, 1);\n"
            "insert into kavro_pcp.usuario_linha_producao (usuario, id_linha_producao)\n"
            "values (upper(db_user()), %1);\n"
            "insert into kavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, descricao, situacao,\n"
            "    id_linha_producao, data_programacao, prioridade, operacao, origem, id_familia, "
            "data_criacao)\n"
            "values (100000 + %1, 1, 'OP BENCH %1', 'A', %1, data_servidor(0), 2, 'P', 'P', 1, sysdate());\n")
                   .arg(linha)
                   .arg(portas[i]);
    }
    sql += QStringLiteral(
        "insert into kavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, "
        "situacao,\n"
        "    prioridade_producao, quantidade_produzir, quantidade_produzida, tolerancia, "
        "tipo_unidade_medida,\n"
        "    qtd_minima_pecas, qtd_maxima_pecas, limite_minimo_peso, limite_maximo_peso, tara_embalagem,\n"
        "    imprime_validade, id_layout_exp)\n"
        "select t.id_tabela_pcp * 10 + p.sequencial_produto, t.id_tabela_pcp, p.sequencial_produto, 'A',\n"
        "       p.sequencial_produto, 10000000, 0, 0, 'U', 0, 99, 1, 60, 0.5, 1, m.id_layout_exp\n"
        "  from kavro_pcp.tabela_pcp t\n"
        " cross join kavro_ven.produto p\n"
        "  join kavro_mat.material m on m.codigo_material = p.codigo_material\n"
        " where t.id_tabela_pcp > 100000;\n"
        "insert into kavro_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, "
        "sequencial_produto,\n"
        "    amostra, data_criacao)\n"
        "with recursive n (i) as (select 1 union all select i + 1 from n where i < %1)\n"
        "select 1000000000 + l.id_linha_producao * 100000 + n.i,\n"
        "       cast(l.id_linha_producao * 1000000 + n.i as varchar(10)), l.id_linha_producao, 1, 'N', "
        "sysdate()\n"
        "  from kavro_pcp.linha_producao l\n"
        " cross join n\n"
        " where l.id_linha_producao >= %2;\n"
        "update kavro_pcp.parametro_balanca set porta_impressora_1 = 'tcp://127.0.0.1:%3';\n")
               .arg(preEtiquetas)
               .arg(kPrimeiraLinha)
               .arg(impressora);
    c.executeScript(sql);
    if (c.backend() == Connection::Backend::Postgres)
        c.executeScript(QStringLiteral("analyze"));
}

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
    if (c.backend() == Connection::Backend::Postgres)
        c.executeScript(QStringLiteral("analyze"));
}

// The reader's code of pre-label n of a line (product 101, 5 pieces) and a weight of 10 to 12 kg.
QString leitura(int linha, int n)
{
    const qint64 preEtiqueta = 1000000000LL + linha * 100000LL + n;
    return QStringLiteral("000000101") + QString::number(preEtiqueta) + QStringLiteral("110050")
        + QString::number(10000 + n % 2000) + QLatin1Char('g');
}

struct Contagem {
    double lotes = 0;
    double aceitos = 0;
    double rejeitados = 0;
    double duplicados = 0; // pre-labels with more than one accepted box
};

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
    n.duplicados = escalar(c,
        QStringLiteral("select count(*) from (select id_pre_etiqueta from kavro_pcp.producao_automatica\n"
                       " where id_lote_entrada is not null and")
            + linhas + QStringLiteral(" group by id_pre_etiqueta having count(*) > 1) d"));
    return n;
}

// ---- the processes

class Impressora
{
public:
    explicit Impressora(const QString& pasta)
    {
        processo_.setProcessChannelMode(QProcess::MergedChannels);
        processo_.start(programa(QStringLiteral("sim_printer")), { "--port", "0", "--dir", pasta });
        QString saida;
        while (!saida.contains(QLatin1String("READY")) && processo_.waitForReadyRead(10000))
            saida += QString::fromUtf8(processo_.readAll());
        const auto m = QRegularExpression(QStringLiteral("TCP (\\d+)")).match(saida);
        if (!m.hasMatch())
            falha(QStringLiteral("sim_printer did not start: ") + saida);
        porta_ = m.captured(1).toUShort();
        // Its "LABEL" lines are not read: they go nowhere.
        processo_.setStandardOutputFile(QProcess::nullDevice());
    }
    ~Impressora()
    {
        processo_.terminate();
        processo_.waitForFinished(5000);
    }
    quint16 porta() const { return porta_; }

private:
    QProcess processo_;
    quint16 porta_ = 0;
};

// estacao --headless on one line; with `sincronizacoes`, under strace counting its disk syncs.
class Estacao
{
public:
    Estacao(const QString& banco, const QString& pasta, int linha, bool sincronizacoes)
        : contagem_(sincronizacoes ? pasta + QStringLiteral("/strace-%1.txt").arg(linha) : QString())
    {
        const QString ini = pasta + QStringLiteral("/estacao-%1.ini").arg(linha);
        {
            QSettings s(ini, QSettings::IniFormat);
            s.setValue(QStringLiteral("station/label_pause_ms"), 0);
            s.setValue(QStringLiteral("database/default_company"), 1);
        }
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("ClientName"), QStringLiteral("ESTACAODEMO"));
        processo_.setProcessEnvironment(ambiente);
        processo_.setProcessChannelMode(QProcess::MergedChannels);
        processo_.setStandardOutputFile(pasta + QStringLiteral("/estacao-%1.log").arg(linha));
        QStringList argumentos { QStringLiteral("--db"), banco, QStringLiteral("--config"), ini,
            QStringLiteral("--line"), QString::number(linha), QStringLiteral("--start"),
            QStringLiteral("--headless") };
        QString executavel = programa(QStringLiteral("estacao"));
        if (sincronizacoes) {
            argumentos.prepend(executavel);
            argumentos
                = QStringList { "-f", "-c", "--seccomp-bpf", "-e", "trace=fsync,fdatasync", "-o", contagem_ }
                + argumentos;
            executavel = QStringLiteral("strace");
        }
        processo_.start(executavel, argumentos);
        if (!processo_.waitForStarted(10000))
            falha(executavel + QStringLiteral(": ") + processo_.errorString());
    }

    // SIGTERM: the station ends after the box in progress (under strace, the station itself is told).
    void parar()
    {
        const qint64 pid = contagem_.isEmpty() ? processo_.processId() : filho(processo_.processId());
        if (pid > 0)
            ::kill(pid_t(pid), SIGTERM);
        if (!processo_.waitForFinished(60000))
            processo_.kill();
    }

    // fsync and fdatasync calls that strace counted (-1 without a count).
    long sincronizacoes() const
    {
        QFile f(contagem_);
        if (contagem_.isEmpty() || !f.open(QIODevice::ReadOnly))
            return -1;
        long total = 0;
        static const QRegularExpression linha(
            QStringLiteral("^\\s*[\\d.]+\\s+[\\d.]+\\s+\\d+\\s+(\\d+)\\s+(?:\\d+\\s+)?f(?:data)?sync$"));
        for (const QByteArray& l : f.readAll().split('\n')) {
            const auto m = linha.match(QString::fromLatin1(l));
            if (m.hasMatch())
                total += m.captured(1).toLong();
        }
        return total;
    }

private:
    static qint64 filho(qint64 pid)
    {
        QFile f(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().split(' ').value(0).toLongLong() : 0;
    }

    QString contagem_;
    QProcess processo_;
};

// ---- the controller

// A Torfresma controller: connects to the station (again until it listens), sends readings and
// times each reply. Without a pace the next reading goes out as the reply arrives; with a pace, one
// every so many milliseconds, skipping a beat while a reply is still awaited.
class Controlador : public QObject
{
public:
    Controlador(quint16 porta, QStringList leituras, int ritmoMs, int atrasoMs)
        : porta_(porta)
        , leituras_(std::move(leituras))
    {
        connect(&socket_, &QTcpSocket::connected, this, [this] {
            if (ritmo_.interval() == 0)
                enviar();
            else
                QTimer::singleShot(atraso_, this, [this] { ritmo_.start(); });
        });
        connect(&socket_, &QTcpSocket::readyRead, this, &Controlador::ler);
        connect(&socket_, &QTcpSocket::errorOccurred, this, [this] {
            if (socket_.state() == QAbstractSocket::UnconnectedState && respondidas() == 0)
                QTimer::singleShot(100, this, &Controlador::conectar);
        });
        ritmo_.setInterval(ritmoMs);
        atraso_ = atrasoMs;
        connect(&ritmo_, &QTimer::timeout, this, [this] {
            if (aguardando_)
                ++batidasPerdidas;
            else
                enviar();
        });
    }

    void conectar() { socket_.connectToHost(QHostAddress::LocalHost, porta_); }
    bool terminou() const { return respondidas() == leituras_.size(); }
    int respondidas() const { return int(respostas.size()); }

    QVector<qint64> envios; // ns on the shared clock
    QVector<qint64> respostas;
    int erros = 0; // "400: " replies
    int batidasPerdidas = 0;
    std::function<void()> aoTerminar;

private:
    void enviar()
    {
        if (envios.size() == leituras_.size()) {
            ritmo_.stop();
            return;
        }
        aguardando_ = true;
        envios << relogio.nsecsElapsed();
        socket_.write(leituras_[envios.size() - 1].toLatin1());
    }

    void ler()
    {
        buffer_ += socket_.readAll();
        while (!buffer_.isEmpty()) {
            int tamanho = 0;
            if (buffer_.startsWith(kOk)) {
                tamanho = int(kOk.size());
            } else if (kOk.startsWith(buffer_)) {
                return; // the rest of the reply is on its way
            } else {
                // "400: " and its error, up to the next reply
                tamanho = int(buffer_.size());
                for (const char* marca : { "200: ", "400: " }) {
                    const auto i = buffer_.indexOf(marca, 1);
                    if (i > 0)
                        tamanho = std::min(tamanho, int(i));
                }
                ++erros;
            }
            buffer_.remove(0, tamanho);
            respondida();
        }
    }

    void respondida()
    {
        if (!aguardando_)
            return; // a second reply to one box (a failed label after its OK)
        aguardando_ = false;
        respostas << relogio.nsecsElapsed();
        if (terminou()) {
            ritmo_.stop();
            if (aoTerminar)
                aoTerminar();
        } else if (ritmo_.interval() == 0) {
            enviar();
        }
    }

    quint16 porta_;
    QStringList leituras_;
    QTcpSocket socket_;
    QTimer ritmo_;
    int atraso_ = 0;
    bool aguardando_ = false;
    QByteArray buffer_;
};

// Runs the event loop until every controller is done or none got a reply for `silencioMs`.
bool aguardar(const QList<Controlador*>& controladores, int silencioMs)
{
    QEventLoop laco;
    QTimer vigia;
    int ultimas = -1;
    auto respondidas = [&] {
        int n = 0;
        for (const Controlador* c : controladores)
            n += c->respondidas();
        return n;
    };
    auto verificar = [&] {
        const bool feito = std::all_of(
            controladores.begin(), controladores.end(), [](const Controlador* c) { return c->terminou(); });
        if (feito)
            laco.exit(0);
    };
    for (Controlador* c : controladores)
        c->aoTerminar = verificar;
    QObject::connect(&vigia, &QTimer::timeout, &laco, [&] {
        if (respondidas() == ultimas)
            laco.exit(1);
        ultimas = respondidas();
    });
    vigia.start(silencioMs);
    for (Controlador* c : controladores)
        c->conectar();
    return laco.exec() == 0;
}

// ---- figures

double percentil(QVector<double> valores, double p)
{
    if (valores.isEmpty())
        return 0;
    std::sort(valores.begin(), valores.end());
    return valores[std::min<qsizetype>(valores.size() - 1, qsizetype(p * valores.size()))];
}

QVector<double> latenciasMs(const Controlador& c, int de, int ate)
{
    QVector<double> ms;
    for (int i = de; i < ate && i < c.respostas.size(); ++i)
        ms << (c.respostas[i] - c.envios[i]) / 1e6;
    return ms;
}

// Windows numbered by the box of the day (`antes` boxes came before the run).
void imprimirJanelas(const Controlador& c, int janela, int antes)
{
    std::printf("  %-13s %9s %9s %9s\n", "boxes", "boxes/s", "p50 ms", "p99 ms");
    const int n = c.respondidas();
    for (int de = 0; de < n; de += janela) {
        const int ate = std::min(n, de + janela);
        const qint64 inicio = de == 0 ? c.envios[0] : c.respostas[de - 1];
        const double segundos = (c.respostas[ate - 1] - inicio) / 1e9;
        const auto ms = latenciasMs(c, de, ate);
        std::printf("  %6d-%-6d %9.1f %9.1f %9.1f\n", antes + de + 1, antes + ate, (ate - de) / segundos,
            percentil(ms, 0.5), percentil(ms, 0.99));
    }
    const auto ms = latenciasMs(c, 0, n);
    std::printf("  %-13s %9.1f %9.1f %9.1f\n", "all", n / ((c.respostas[n - 1] - c.envios[0]) / 1e9),
        percentil(ms, 0.5), percentil(ms, 0.99));
}

void imprimirContagem(const Contagem& n, int erros)
{
    std::printf("  lot entries %.0f, accepted records %.0f, rejected records %.0f, error replies %d, "
                "duplicates %.0f\n",
        n.lotes, n.aceitos, n.rejeitados, erros, n.duplicados);
}

// ---- the two modes

// A database for one run: a SQLite data folder, or a new database on the PostgreSQL server that
// is dropped at the end.
class Banco
{
public:
    Banco(const QString& servidor, const QString& pasta)
        : servidor_(servidor)
    {
        if (servidor_.isEmpty()) {
            alvo_ = pasta + QStringLiteral("/dados");
            QDir().mkpath(alvo_);
            return;
        }
        nome_ = QStringLiteral("kavro_line_bench_%1").arg(QCoreApplication::applicationPid());
        Connection::open(servidor_)->executeScript(QStringLiteral("create database %1").arg(nome_));
        alvo_ = platform::db::PgConnection::uriWithDatabase(servidor_, nome_);
    }
    ~Banco()
    {
        if (nome_.isEmpty())
            return;
        try {
            Connection::open(servidor_)->executeScript(
                QStringLiteral("drop database %1 with (force)").arg(nome_));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "line_bench: %s\n", e.what());
        }
    }
    const QString& alvo() const { return alvo_; }
    bool sqlite() const { return nome_.isEmpty(); }

private:
    QString servidor_;
    QString nome_;
    QString alvo_;
};

void vazao(const QString& servidor, int historico, int caixas, int janela, bool sincronizacoes)
{
    QTemporaryDir pasta;
    pasta.setAutoRemove(qEnvironmentVariableIsEmpty("LINE_BENCH_KEEP"));
    Banco banco(servidor, pasta.path());
    // Labels on memory: the printer's own file writes stay off the station's disk.
    QTemporaryDir etiquetas(
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/line_bench-XXXXXX") : QString());
    Impressora impressora(etiquetas.path());
    const quint16 porta = portaLivre();
    {
        auto c = Connection::open(banco.alvo());
        criarPlanta(*c, { porta }, historico + caixas, impressora.porta());
        if (historico > 0)
            preencherDia(*c, historico);
    }

    QStringList leituras;
    for (int n = historico + 1; n <= historico + caixas; ++n)
        leituras << leitura(kPrimeiraLinha, n);
    Controlador controlador(porta, leituras, 0, 0);
    Estacao estacao(banco.alvo(), pasta.path(), kPrimeiraLinha, sincronizacoes && banco.sqlite());
    const bool completo = aguardar({ &controlador }, 60000);
    estacao.parar();

    std::printf("%s: %d of %d boxes answered after %d boxes of the day%s\n",
        banco.sqlite() ? "sqlite" : "postgres", controlador.respondidas(), caixas, historico,
        completo ? "" : " (the station stopped answering)");
    if (controlador.respondidas() > 0)
        imprimirJanelas(controlador, janela, historico);
    imprimirContagem(contar(*Connection::open(banco.alvo())), controlador.erros);
    if (const long n = estacao.sincronizacoes(); n >= 0)
        std::printf(
            "  disk syncs (fsync + fdatasync of the station, start and end included): %ld, %.2f per box\n", n,
            double(n) / std::max(1, controlador.respondidas()));
    std::fflush(stdout);
}

void frota(const QString& servidor, int estacoes, int ritmoMs, int segundos)
{
    QTemporaryDir pasta;
    Banco banco(servidor, pasta.path());
    QTemporaryDir etiquetas(
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/line_bench-XXXXXX") : QString());
    Impressora impressora(etiquetas.path());
    const int caixas = std::max(1, segundos * 1000 / ritmoMs);
    QList<quint16> portas;
    for (int i = 0; i < estacoes; ++i)
        portas << portaLivre();
    criarPlanta(*Connection::open(banco.alvo()), portas, caixas, impressora.porta());

    std::vector<std::unique_ptr<Controlador>> controladores;
    std::vector<std::unique_ptr<Estacao>> processos;
    QList<Controlador*> todos;
    for (int i = 0; i < estacoes; ++i) {
        const int linha = kPrimeiraLinha + i;
        QStringList leituras;
        for (int n = 1; n <= caixas; ++n)
            leituras << leitura(linha, n);
        // Stations spread over the beat, as boxes of different lines are.
        controladores.push_back(
            std::make_unique<Controlador>(portas[i], leituras, ritmoMs, ritmoMs * i / estacoes));
        todos << controladores.back().get();
        processos.push_back(std::make_unique<Estacao>(banco.alvo(), pasta.path(), linha, false));
    }
    const bool completo = aguardar(todos, std::max(60000, 10 * ritmoMs));
    for (auto& p : processos)
        p->parar();

    QVector<double> ms;
    int respondidas = 0;
    int erros = 0;
    int perdidas = 0;
    for (const auto& c : controladores) {
        ms += latenciasMs(*c, 0, c->respondidas());
        respondidas += c->respondidas();
        erros += c->erros;
        perdidas += c->batidasPerdidas;
    }
    std::printf("postgres, %d stations, a box every %d ms each: %d of %d boxes answered%s\n", estacoes,
        ritmoMs, respondidas, caixas * estacoes, completo ? "" : " (a station stopped answering)");
    std::printf(
        "  reading -> reply: p50 %.1f ms, p99 %.1f ms, max %.1f ms; beats skipped (reply still awaited) %d\n",
        percentil(ms, 0.5), percentil(ms, 0.99), percentil(ms, 1.0), perdidas);
    imprimirContagem(contar(*Connection::open(banco.alvo())), erros);
    std::fflush(stdout);
}

} // namespace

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
        { "bin", "Folder of estacao and sim_printer (default: this program's).", "folder" },
    });
    opcoes.process(app);
    pastaProgramas = opcoes.isSet(QStringLiteral("bin"))
        ? QDir(opcoes.value(QStringLiteral("bin"))).absolutePath()
        : QCoreApplication::applicationDirPath();
    const QString pg = opcoes.value(QStringLiteral("pg"));
    const QString backend = opcoes.value(QStringLiteral("backend"));
    try {
        if (opcoes.isSet(QStringLiteral("stations"))) {
            if (pg.isEmpty())
                falha(QStringLiteral("--stations needs --pg"));
            frota(pg, opcoes.value(QStringLiteral("stations")).toInt(),
                opcoes.value(QStringLiteral("pace")).toInt(),
                opcoes.value(QStringLiteral("seconds")).toInt());
            return 0;
        }
        const int historico = std::clamp(opcoes.value(QStringLiteral("history")).toInt(), 0, 90000);
        const int caixas = std::clamp(opcoes.value(QStringLiteral("boxes")).toInt(), 1, 99999 - historico);
        const int janela = std::max(1, opcoes.value(QStringLiteral("window")).toInt());
        const bool sincronizacoes = opcoes.isSet(QStringLiteral("syncs"));
        if (backend == QLatin1String("sqlite") || backend == QLatin1String("both"))
            vazao(QString(), historico, caixas, janela, sincronizacoes);
        if (backend == QLatin1String("postgres") || backend == QLatin1String("both")) {
            if (pg.isEmpty())
                falha(QStringLiteral("the postgres backend needs --pg"));
            vazao(pg, historico, caixas, janela, false);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "line_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
