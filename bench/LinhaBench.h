#pragma once

// The pieces of a Torfresma line run end to end, shared by the line benchmarks: the plant
// database, the printer simulator, a headless station and a controller in the bench program.
#include "platform/db/Connection.h"
#include "platform/db/PgConnection.h"
#include "schema/SchemaInstaller.h"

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
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace linhabench
{

using platform::db::Connection;

constexpr int kPrimeiraLinha = 11; // bench lines follow the demo's four
inline const QByteArray kOk = QByteArray("200: Transa\xe7\xe3o OK");

inline QElapsedTimer relogio; // one clock for every controller

[[noreturn]] inline void falha(const QString& texto)
{
    throw std::runtime_error(texto.toStdString());
}

inline QString pastaProgramas; // estacao and sim_printer

inline QString programa(const QString& nome)
{
    return pastaProgramas + QLatin1Char('/') + nome;
}

// A port for a station's controller: never one given before in this run, and below the range the
// system hands out for outgoing connections. A port the system picked (listen on 0) could be picked
// again for the next station, or taken by a connection before its station listened: that station
// then could not open it, and its controller reached another line's station.
inline quint16 portaLivre()
{
    static int proxima = [] {
        QFile faixa(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
        const int inicioEfemeras = faixa.open(QIODevice::ReadOnly)
            ? QString::fromLatin1(faixa.readAll()).section(QLatin1Char('\t'), 0, 0).trimmed().toInt()
            : 32768;
        const int inicio = std::max(1024, inicioEfemeras - 12000);
        return inicio + int(QCoreApplication::applicationPid() % 4000);
    }();
    for (int tentativas = 0; tentativas < 2000; ++tentativas) {
        const quint16 porta = quint16(proxima++);
        QTcpServer s;
        if (s.listen(QHostAddress::Any, porta))
            return porta;
    }
    falha(QStringLiteral("no free port below the outgoing connections' range"));
}

// ---- the plant

inline double escalar(Connection& c, const QString& sql)
{
    const auto r = c.execute(sql);
    return r.rows.isEmpty() ? 0 : r.rows[0][0].toDouble();
}

// What the bench lines make. Simples: product 101 only. Lotes: products 101, 102 and 103 in turn;
// 101 goes to the demo's export destination (500 kg separation lots), 103 to one that also takes
// samples (the first and last box of each 500 kg lot and two at random), 102 to no destination.
enum class Forma { Simples, Lotes };

inline Forma forma(const QString& nome)
{
    if (nome == QLatin1String("simples"))
        return Forma::Simples;
    if (nome == QLatin1String("lotes"))
        return Forma::Lotes;
    falha(QStringLiteral("--shape is simples or lotes, not %1").arg(nome));
}

// The product (sequencial_produto, its code is 100 more) of pre-label n of a line.
inline int produto(Forma f, int n)
{
    return f == Forma::Lotes ? 1 + n % 3 : 1;
}

// Shape lotes: the sampling destination, its sales order, and the bench items' sales orders.
inline QString destinosDosLotes()
{
    return QStringLiteral(
        "insert into kavro_pec.destino_abate (id_destino_abate, descricao, sigla, mercado_interno, tipo_destino,\n"
        "    modelo_rastreabilidade, utiliza_controle_peca, data_producao_data_abate, utiliza_separacao_lote,\n"
        "    qtde_maxima_kg_lote, formatacao_lote, tempo_parada_lote, utiliza_coleta_lote,\n"
        "    coleta_primeira_caixa_lote, coleta_ultima_caixa_lote, coleta_aleatoria_caixa_lote,\n"
        "    qtde_caixa_coleta_lote, controle_lote_por_op)\n"
        "values (90, 'EXPORTAÇÃO COM AMOSTRAS', 'EA', 0, 'E', 'S', 0, 0, 1, 500, 'LOTE', 1, 1, 1, 1, 1, 2, 0);\n"
        "insert into kavro_ven.ordem_venda (id_ordem_venda, codigo_empresa, id_destino_abate, numero_pedido,\n"
        "    cliente, data_emissao)\n"
        "values (90, 1, 90, 'PV-BENCH', 'IMPORTADORA BENCH', data_servidor(0));\n"
        "update kavro_pcp.item_tabela_pcp set id_ordem_venda = case sequencial_produto when 1 then 1 else 90 end\n"
        " where id_tabela_pcp > 100000 and sequencial_produto in (1, 3);\n"
        // 102 is bagged: the outer box goes back onto the label's gross weight, as in the demo.
        "update kavro_pcp.item_tabela_pcp set tara_embalagem = 1.1\n"
        " where id_tabela_pcp > 100000 and sequencial_produto = 2;\n");
}

// `linhas` Torfresma lines from kPrimeiraLinha on, each with its controller port, an order of the
// day and `preEtiquetas` pre-labels of the shape's products; every station's labels go to the printer.
inline void criarPlanta(
    Connection& c, const QList<quint16>& portas, int preEtiquetas, quint16 impressora, Forma f = Forma::Simples)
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
        "       cast(l.id_linha_producao * 1000000 + n.i as varchar(10)), l.id_linha_producao, %4, 'N', "
        "sysdate()\n"
        "  from kavro_pcp.linha_producao l\n"
        " cross join n\n"
        " where l.id_linha_producao >= %2;\n"
        "update kavro_pcp.parametro_balanca set porta_impressora_1 = 'tcp://127.0.0.1:%3';\n")
               .arg(preEtiquetas)
               .arg(kPrimeiraLinha)
               .arg(impressora)
               .arg(f == Forma::Lotes ? QStringLiteral("1 + n.i % 3") : QStringLiteral("1"));
    if (f == Forma::Lotes)
        sql += destinosDosLotes();
    c.executeScript(sql);
    if (c.backend() == Connection::Backend::Postgres)
        c.executeScript(QStringLiteral("analyze"));
}

// The reader's code of pre-label n of a line (its product, 5 pieces) and a weight of 10 to 12 kg.
inline QString leitura(int linha, int n, Forma f = Forma::Simples)
{
    const qint64 preEtiqueta = 1000000000LL + linha * 100000LL + n;
    return QStringLiteral("000000%1").arg(100 + produto(f, n)) + QString::number(preEtiqueta)
        + QStringLiteral("110050") + QString::number(10000 + n % 2000) + QLatin1Char('g');
}

// ---- the processes

class Impressora
{
public:
    // On `porta`, or on any free port with 0.
    explicit Impressora(const QString& pasta, quint16 porta = 0)
    {
        processo_.setProcessChannelMode(QProcess::MergedChannels);
        processo_.start(
            programa(QStringLiteral("sim_printer")), { "--port", QString::number(porta), "--dir", pasta });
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
            // The run's own: never the user's stations' state (their lines' journals).
            s.setValue(QStringLiteral("station/state_dir"), pasta + QStringLiteral("/estado"));
        }
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("ClientName"), QStringLiteral("ESTACAODEMO"));
        processo_.setProcessEnvironment(ambiente);
        processo_.setProcessChannelMode(QProcess::MergedChannels);
        // A station started again on the line goes on in the same log.
        processo_.setStandardOutputFile(pasta + QStringLiteral("/estacao-%1.log").arg(linha), QIODevice::Append);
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
        QObject::connect(&processo_, &QProcess::finished, &processo_, [this](int codigo) {
            if (!terminando_ && saiuSozinha)
                saiuSozinha(codigo);
        });
        processo_.start(executavel, argumentos);
        if (!processo_.waitForStarted(10000))
            falha(executavel + QStringLiteral(": ") + processo_.errorString());
    }

    // The station ended without being told to (its exit status): it gave up on something.
    std::function<void(int)> saiuSozinha;

    // SIGTERM: the station ends after the box in progress (under strace, the station itself is told).
    void parar()
    {
        terminando_ = true;
        const qint64 pid = contagem_.isEmpty() ? processo_.processId() : filho(processo_.processId());
        if (pid > 0)
            ::kill(pid_t(pid), SIGTERM);
        if (!processo_.waitForFinished(60000))
            processo_.kill();
    }

    // SIGKILL, as a power cut or a watchdog ends it: nothing of the station runs after it.
    void matar()
    {
        terminando_ = true;
        processo_.kill();
        processo_.waitForFinished(10000);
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
    bool terminando_ = false;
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
            religando_ = false;
            if (std::exchange(reenviar_, false)) {
                ++reenvios;
                socket_.write(leituras_[envios.size() - 1].toLatin1());
                return;
            }
            if (aguardando_ || terminou())
                return; // a reconnection while a reply is awaited: it comes on the new connection
            if (ritmo_.interval() == 0)
                enviar();
            else if (aoConectar && !largou_)
                contar(); // the beat starts with the others' (largar)
            else
                largar();
        });
        connect(&socket_, &QTcpSocket::readyRead, this, &Controlador::ler);
        connect(&socket_, &QTcpSocket::errorOccurred, this, [this] {
            if (socket_.state() == QAbstractSocket::UnconnectedState && (respondidas() == 0 || religando_))
                QTimer::singleShot(100, this, &Controlador::conectar);
        });
        // Each line keeps its own phase: a coarse timer would move the beats of all lines by up to 5 %
        // onto shared boundaries of the second, and the lines would send in bursts.
        ritmo_.setTimerType(Qt::PreciseTimer);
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

    // Starts the beat after its offset.
    void largar()
    {
        largou_ = true;
        QTimer::singleShot(atraso_, this, [this] { ritmo_.start(); });
    }
    // With a pace: called once, on the first connection, instead of starting the beat.
    std::function<void()> aoConectar;

    // Sends a reading out of turn, while a reply may be awaited: its reply is the next one that
    // starts with `marca` and lands in `avulsas`.
    void intercalar(const QString& leitura, const QByteArray& marca)
    {
        marcasAvulsas_ << marca;
        socket_.write(leitura.toLatin1());
    }
    QList<QByteArray> avulsas;

    // Drops the connection between two readings and connects again after `pausaMs`; the next
    // reading goes out once connected.
    void derrubar(int pausaMs)
    {
        religando_ = true;
        socket_.abort();
        buffer_.clear();
        QTimer::singleShot(pausaMs, this, &Controlador::conectar);
    }

    // The station is going away (killed, to be started again): its connection is given up, and
    // once a station listens again the reading still awaiting its reply is sent again, as a line
    // sends again what it got no answer for. Returns that reading's index, -1 when none is awaited.
    int reenviarAposQueda()
    {
        religando_ = true;
        reenviar_ = aguardando_;
        socket_.abort();
        buffer_.clear();
        marcasAvulsas_.clear();
        QTimer::singleShot(100, this, &Controlador::conectar);
        return aguardada();
    }
    int reenvios = 0;
    // The index of the reading awaiting its reply; -1 when none is.
    int aguardada() const { return aguardando_ ? int(envios.size()) - 1 : -1; }

    bool terminou() const { return respondidas() == leituras_.size(); }
    int respondidas() const { return int(respostas.size()); }

    QVector<qint64> envios; // ns on the shared clock
    QVector<qint64> respostas;
    int erros = 0; // "400: " replies
    QList<QByteArray> textos; // each reply as received, in reading order
    std::function<void(int)> aoResponder; // after reply n (from 1), before the next reading
    int batidasPerdidas = 0;
    std::function<void()> aoTerminar;

private:
    // A connection again before the start (the station dropped it) is not another station up.
    void contar()
    {
        if (!contado_)
            aoConectar();
        contado_ = true;
    }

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
            const QByteArray texto = buffer_.left(tamanho);
            buffer_.remove(0, tamanho);
            if (!marcasAvulsas_.isEmpty() && texto.startsWith(marcasAvulsas_.first())) {
                marcasAvulsas_.removeFirst();
                avulsas << texto;
                if (tamanho != int(kOk.size()))
                    --erros;
                continue;
            }
            respondida(texto);
        }
    }

    void respondida(const QByteArray& texto)
    {
        if (!aguardando_)
            return; // a second reply to one box (a failed label after its OK)
        aguardando_ = false;
        respostas << relogio.nsecsElapsed();
        textos << texto;
        if (aoResponder)
            aoResponder(respondidas());
        if (religando_)
            return;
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
    bool religando_ = false;
    bool reenviar_ = false; // on the next connection, the awaited reading again
    bool largou_ = false;
    bool contado_ = false;
    QList<QByteArray> marcasAvulsas_;
    QByteArray buffer_;
};

// Runs the event loop until every controller is done or none got a reply for `silencioMs`.
inline bool aguardar(const QList<Controlador*>& controladores, int silencioMs)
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
        nome_ = QStringLiteral("kavro_%1_%2").arg(QCoreApplication::applicationName()).arg(QCoreApplication::applicationPid());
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
            std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), e.what());
        }
    }
    const QString& alvo() const { return alvo_; }
    const QString& nome() const { return nome_; }
    bool sqlite() const { return nome_.isEmpty(); }

private:
    QString servidor_;
    QString nome_;
    QString alvo_;
};


} // namespace linhabench
