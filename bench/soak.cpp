// Soak: boxes through a Torfresma line on PostgreSQL while faults come on a schedule (the
// database away three times, the server crash-restarted three times, the station killed three
// times, the controller connection dropped five times, the printer down for a while), then every
// reading is accounted for: an accepted box has one lot entry, one record and one printed label;
// every other reading has one error record. Run by hand; see README.md.
#include "LinhaBench.h"

#include <QCommandLineParser>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <memory>
#include <unistd.h>

using namespace linhabench;

namespace
{

const QString kGerado = QStringLiteral("Gerado Lote Entrada");
// The start of the reply awaited for a reading sent while the database refuses connections;
// derrubarBanco hands it to the controller with each of those readings.
const QByteArray kSemBanco = QByteArray("400: ERROR_9999");

// The pre-label of a reading or of a record's reading text (0 when it names none).
qint64 preEtiquetaDe(const QString& texto)
{
    // The ten digits after the fixed prefix are the number, leading zeros dropped by the
    // conversion: "0000001010000000042" gives 42. A text without the pattern gives 0, which
    // conferir uses as the key for records that name no pre-label.
    static const QRegularExpression padrao(QStringLiteral("000000101(\\d{10})"));
    const auto m = padrao.match(texto);
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

// The command that crash-restarts the PostgreSQL server of data folder `dados`, as its owner.
QStringList comandoReinicio(const QString& dados, const QString& pgCtl)
{
    // The result is a program followed by its arguments, as reiniciarServidor splits it: the first
    // element is started, the rest passed on.
    QStringList comando;
    const QFileInfo pasta(dados);
    if (!pasta.isDir())
        falha(QStringLiteral("--pg-data: no folder ") + dados);
    // pg_ctl refuses to run as root, so a root run goes through runuser as the folder's owner. Any
    // other user calls pg_ctl directly and must own the server itself.
    if (::geteuid() == 0 && pasta.ownerId() != 0)
        comando << QStringLiteral("runuser") << QStringLiteral("-u") << pasta.owner() << QStringLiteral("--");
    // The server keeps its options (postmaster.opts); its output goes on in its folder's log.
    comando << pgCtl << QStringLiteral("restart") << QStringLiteral("-D") << dados << QStringLiteral("-m")
            << QStringLiteral("immediate") << QStringLiteral("-w") << QStringLiteral("-l")
            << dados + QStringLiteral("/server.log");
    // The -w among the arguments makes pg_ctl wait for the server to accept connections, so the
    // end of the process with status 0 can be announced as "server back".
    return comando;
}

QString pgCtlPadrao()
{
    // PGBIN wins over the installed versions. Failing both, the bare name is returned and left to
    // the PATH search when the process starts.
    if (const QString bin = qEnvironmentVariable("PGBIN"); !bin.isEmpty())
        return bin + QStringLiteral("/pg_ctl");
    QStringList versoes = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, because as text "9" would sort after "16" and be taken for the newest.
    // A name that is no whole number, such as "9.6", converts to 0 and sorts first.
    std::sort(versoes.begin(), versoes.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    return versoes.isEmpty() ? QStringLiteral("pg_ctl")
                             : QStringLiteral("/usr/lib/postgresql/%1/bin/pg_ctl").arg(versoes.last());
}

// The faults, each started when the controller has had so many replies.
class Falhas : public QObject
{
public:
    // The controller and the printer pointer are held by reference, so both must outlive this
    // object. The pointer is the caller's own: derrubarImpressora empties it and fills it again in
    // place.
    Falhas(const QString& servidor, const QString& banco, Controlador& controlador,
        std::unique_ptr<Impressora>& impressora, const QString& etiquetas, quint16 portaImpressora)
        : servidor_(servidor)
        , banco_(banco)
        , controlador_(controlador)
        , impressora_(impressora)
        , etiquetas_(etiquetas)
        , portaImpressora_(portaImpressora)
    {
    }

    // soak prepares this many extra readings per planned outage, and derrubarBanco takes as many
    // from `avulsas`. The two must agree, since takeFirst needs a list that is not empty.
    static constexpr int kAvulsasPorQueda = 3;
    // Faults keyed by reply count. A multimap, because in a short run several fall on the same
    // count: with 10 boxes the fractions 0.1 and 0.15 both give 1, and both faults must start.
    QMultiMap<int, std::function<void()>> agenda;
    QStringList avulsas; // readings sent while the database is away
    int bancoFora = 0;
    int quedas = 0;
    int impressoraFora = 0;
    int estacaoMorta = 0;
    int servidorReiniciado = 0;
    QStringList saidasSozinha; // the station's own exits: status and reason
    int bancoSegundos = 5;
    int impressoraSegundos = 30;
    // The station, and how to start it again after it is killed.
    std::unique_ptr<Estacao>* estacao = nullptr;
    // Called by iniciarEstacao for the first start and for each restart, so every station of the
    // run gets the same database, folder and line.
    std::function<std::unique_ptr<Estacao>()> novaEstacao;
    QStringList reinicioServidor; // the crash-restart command; empty: none
    QRandomGenerator sorteio;
    // Readings whose box was in the station's hands when it was killed or the server crashed.
    QHash<int, QString> emVoo;

    void depoisDe(int respostas)
    {
        // Starts the faults filed under exactly this count and no earlier ones, so it has to be
        // called for each count in turn: a count passed over would leave its faults out of the
        // run.
        for (auto it = agenda.constFind(respostas); it != agenda.cend() && it.key() == respostas; ++it)
            it.value()();
    }

    // SIGKILL a few milliseconds into the next box, the station started again at once; the
    // controller sends again the reading it got no answer for.
    void matarEstacao()
    {
        // A delay of 0 to 24 ms from the seeded generator, so that the kills land at different
        // moments of a box's handling. With `this` as context, a pending timer is dropped if the
        // object goes first.
        QTimer::singleShot(int(sorteio.bounded(25)), this, [this] {
            ++estacaoMorta;
            (*estacao)->matar();
            // The index of the reading left unanswered, counted from 0, or negative when none was.
            // conferir looks it up in `emVoo` by the same index, while the messages show it plus
            // one. A reading caught by two faults keeps the label of the later one.
            const int leitura = controlador_.reenviarAposQueda();
            if (leitura >= 0)
                emVoo.insert(leitura, QStringLiteral("station kill %1").arg(estacaoMorta));
            anunciar(QStringLiteral("station killed (SIGKILL)%1, started again")
                         .arg(leitura >= 0 ? QStringLiteral(" with reading %1 unanswered").arg(leitura + 1) : QString()));
            // Assigning the new station destroys the killed one, and the callback for an exit of
            // its own is set again because it belongs to each station object.
            iniciarEstacao();
        });
    }

    // A station that ends by itself (it gave up: exit status 3) is started again after 5 s, as its
    // service manager does (Restart=on-failure, RestartSec=5); the run says so.
    void iniciarEstacao()
    {
        *estacao = novaEstacao();
        (*estacao)->saiuSozinha = [this](int codigo) {
            // The reason comes from the log, as the exit status alone does not tell it. It is the
            // last matching line, so a station that ended without writing one is reported with the
            // reason of an earlier exit.
            const QString motivo = ultimaLinha(QStringLiteral("estacao: "));
            saidasSozinha << QStringLiteral("status %1: %2").arg(codigo).arg(motivo);
            const int leitura = controlador_.reenviarAposQueda();
            if (leitura >= 0)
                emVoo.insert(leitura, QStringLiteral("station exit %1").arg(saidasSozinha.size()));
            anunciar(QStringLiteral("station exited by itself (status %1: %2), started again in 5 s").arg(codigo).arg(motivo));
            // The restart waits for the timer and does not happen inside this callback: replacing
            // `*estacao` here would destroy the station, and with it the function being run.
            QTimer::singleShot(5000, this, [this] { iniciarEstacao(); });
        };
    }
    QString log; // the station's log file

    // `pg_ctl restart -m immediate` a few milliseconds into the next box: every backend ends at
    // once, as in a crash, and the server recovers from its log.
    void reiniciarServidor()
    {
        QTimer::singleShot(int(sorteio.bounded(25)), this, [this] {
            ++servidorReiniciado;
            // The station stays up in this fault, so the awaited reading is just noted and not
            // sent again, unlike after a kill or an exit of the station.
            const int leitura = controlador_.aguardada();
            if (leitura >= 0)
                emVoo.insert(leitura, QStringLiteral("server crash %1").arg(servidorReiniciado));
            anunciar(QStringLiteral("server crash-restart (pg_ctl restart -m immediate)"));
            // Run as a child process with a signal at its end, not waited for here: controller and
            // printer live in this event loop and must go on while the server recovers.
            auto* pgCtl = new QProcess(this);
            pgCtl->setProcessChannelMode(QProcess::MergedChannels);
            connect(pgCtl, &QProcess::finished, this, [this, pgCtl](int codigo) {
                anunciar(codigo == 0 ? QStringLiteral("server back")
                                     : QStringLiteral("pg_ctl failed (%1): %2")
                                           .arg(codigo)
                                           .arg(QString::fromLocal8Bit(pgCtl->readAll()).trimmed()));
                pgCtl->deleteLater();
            });
            // Needs a command that is not empty; soak puts this fault on the agenda only when
            // there is one.
            pgCtl->start(reinicioServidor.first(), reinicioServidor.mid(1));
        });
    }

    // Nobody may connect and every backend of the bench's database ends, for a few seconds.
    void derrubarBanco()
    {
        ++bancoFora;
        anunciar(QStringLiteral("database away for %1 s").arg(bancoSegundos));
        // Connections are refused first and the open ones ended after, otherwise a client could
        // reconnect in between and keep the database through the outage. Both occurrences of %1
        // take the database's name.
        admin(QStringLiteral("alter database %1 allow_connections false;\n"
                             "select pg_terminate_backend(pid) from pg_stat_activity where datname = '%1'")
                  .arg(banco_));
        // The line does not stop for the database: readings keep coming while it is away.
        for (int i = 1; i <= kAvulsasPorQueda; ++i)
            QTimer::singleShot(i * bancoSegundos * 1000 / (kAvulsasPorQueda + 2), this, [this] {
                // The readings are spread over the first part of the outage so that their replies
                // fall within it: at 5 s they go at 1, 2 and 3 s and the database is back at 5 s.
                // Each is taken off the list, and soak counts those sent by what is left.
                controlador_.intercalar(avulsas.takeFirst(), kSemBanco);
            });
        // Allowing connections again is enough to end the outage; the station has to reconnect by
        // its own means.
        QTimer::singleShot(bancoSegundos * 1000, this, [this] {
            admin(QStringLiteral("alter database %1 allow_connections true").arg(banco_));
            anunciar(QStringLiteral("database back"));
        });
    }

    void derrubarControlador()
    {
        ++quedas;
        anunciar(QStringLiteral("controller connection dropped"));
        controlador_.derrubar(500);
    }

    void derrubarImpressora()
    {
        ++impressoraFora;
        anunciar(QStringLiteral("printer down for %1 s").arg(impressoraSegundos));
        // Destroying the printer is the outage itself. The new one takes the same port, the one
        // the plant was created with, and the same label folder, so labels from before and after
        // are counted together.
        impressora_.reset();
        QTimer::singleShot(impressoraSegundos * 1000, this, [this] {
            impressora_ = std::make_unique<Impressora>(etiquetas_, portaImpressora_);
            anunciar(QStringLiteral("printer back"));
        });
    }

private:
    // Connects through the server's URI and not to the bench's database, which refuses connections
    // during an outage and whose backends derrubarBanco ends. A new connection per call also
    // leaves none open across a server restart.
    void admin(const QString& sql) { Connection::open(servidor_)->executeScript(sql); }

    // The log's last line that starts with `inicio`, without it.
    QString ultimaLinha(const QString& inicio) const
    {
        // Reads the whole log and lets later matches overwrite earlier ones. A log that cannot be
        // opened, or one without a match, gives an empty text.
        QFile f(log);
        QString achada;
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& l : f.readAll().split('\n'))
                if (l.startsWith(inicio.toUtf8()))
                    achada = QString::fromUtf8(l.mid(inicio.toUtf8().size()));
        return achada;
    }

    void anunciar(const QString& texto)
    {
        std::printf("  [%7.1f s, %d replies] %s\n", relogio.nsecsElapsed() / 1e9, controlador_.respondidas(),
            qPrintable(texto));
        std::fflush(stdout);
    }

    QString servidor_;
    QString banco_;
    Controlador& controlador_;
    std::unique_ptr<Impressora>& impressora_;
    QString etiquetas_;
    quint16 portaImpressora_;
};

// Label files per word of their field data (ZPL ^FD ... ^FS): a box number printed on a label is
// one of them.
QHash<QString, int> etiquetasPorPalavra(const QString& pasta)
{
    // Counts files, not occurrences: a box number in two fields of one label counts 1, while the
    // same box in two files counts 2, which conferir reports as a double print. This rests on each
    // file holding one label.
    QHash<QString, int> n;
    static const QRegularExpression campo(QStringLiteral("\\^FD(.*?)\\^FS"));
    QDirIterator it(pasta, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // A set per file removes the repeats within a label before the totals are raised.
        QSet<QString> palavras;
        auto campos = campo.globalMatch(QString::fromUtf8(f.readAll()));
        while (campos.hasNext())
            for (const QString& p : campos.next().captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                palavras.insert(p);
        for (const QString& p : palavras)
            ++n[p];
    }
    return n;
}

// What the database holds for one pre-label, gathered by conferir from the records. All zero and
// empty means that no record was found, which fails the check whether the reading was accepted or
// refused.
struct PorLeitura {
    // Counts records that name an existing lot entry of the line, so two records naming the same
    // entry give 2 and are reported.
    int lotes = 0;
    // The box number of the lot entry last seen for the reading, used to find its label; empty
    // when there is none.
    QString caixa;
    int aceitos = 0; // records with the lot entry and "Gerado Lote Entrada"
    int outrosAceitos = 0; // records with a lot entry and another message
    QStringList erros;
};

// Checks every reading against the database and the printed labels; returns the discrepancies.
QStringList conferir(Connection& c, const QStringList& leituras, const QList<QByteArray>& respostas,
    const QString& etiquetas, int linha, const QHash<int, QString>& emVoo)
{
    // The check runs both ways: first the records are grouped by pre-label and each reading sent
    // is held against its group, then lot entries and groups that no reading accounts for are
    // looked for. `leituras` and `respostas` go by the same index.
    QHash<qint64, PorLeitura> por;
    QStringList falhas;
    // A lot entry belongs to the reading whose record names it.
    const auto lotes = c.execute(QStringLiteral("select id_lote_entrada, numero_caixa from kavro_pcp.lote_entrada "
                                                "where id_linha_producao = %1")
                                     .arg(linha));
    QHash<qint64, QString> caixas;
    for (const auto& r : lotes.rows)
        caixas.insert(r[0].toLongLong(), r[1].toString());
    QSet<qint64> lotesComRegistro;
    const auto registros = c.execute(
        QStringLiteral("select id_pre_etiqueta, id_lote_entrada, string_plc, mensagem_erro\n"
                       "  from kavro_pcp.producao_automatica where id_linha_producao in (0, %1)")
            .arg(linha));
    QMap<QString, int> porCodigo;
    int aceitos = 0;
    for (const auto& r : registros.rows) {
        // The pre-label column comes first and the reading's text stands in when it is null or 0.
        // Records where neither names one share the group 0, which the search for records of no
        // reading reports at the end.
        qint64 pre = r[0].isNull() ? 0 : r[0].toLongLong();
        if (pre == 0)
            pre = preEtiquetaDe(r[2].toString());
        auto& p = por[pre];
        const QString mensagem = r[3].toString();
        if (!r[1].isNull()) {
            const qint64 lote = r[1].toLongLong();
            // A record may name a lot entry that is not among the line's. It still counts as
            // accepted but adds nothing to `lotes`, so its reading fails the check for exactly one
            // entry.
            if (caixas.contains(lote)) {
                ++p.lotes;
                p.caixa = caixas.value(lote);
                lotesComRegistro.insert(lote);
            }
            ++aceitos;
            ++(mensagem == kGerado ? p.aceitos : p.outrosAceitos);
        } else {
            p.erros << mensagem;
            // Groups by what stands before the first colon: "ERROR_0015: fora do peso padrão"
            // counts under "ERROR_0015".
            ++porCodigo[mensagem.section(QLatin1Char(':'), 0, 0)];
        }
    }
    const QHash<QString, int> impressas = etiquetasPorPalavra(etiquetas);
    int etiquetasDeCaixas = 0;
    QSet<qint64> lidas;
    for (int i = 0; i < leituras.size(); ++i) {
        const qint64 pre = preEtiquetaDe(leituras[i]);
        lidas.insert(pre);
        const PorLeitura p = por.value(pre);
        // A reading without a reply gives an empty text here. That is not a 200, so it is held to
        // the rule for refused readings: one error record and nothing else.
        const QByteArray resposta = respostas.value(i);
        const bool ok = resposta.startsWith("200");
        const int labels = p.caixa.isEmpty() ? 0 : impressas.value(p.caixa);
        etiquetasDeCaixas += labels;
        QStringList errado;
        // Exactly one of each, so both losses and repeats show. A reading sent again after a kill
        // and stored twice would have 2 lot entries; an error record beside the accepted one is
        // also a discrepancy.
        if (ok && (p.lotes != 1 || p.aceitos != 1 || p.outrosAceitos != 0 || !p.erros.isEmpty() || labels != 1))
            errado << QStringLiteral("answered 200 but lot entries %1, records %2 (other %3), error records %4, "
                                     "labels %5")
                          .arg(p.lotes)
                          .arg(p.aceitos)
                          .arg(p.outrosAceitos)
                          .arg(p.erros.size())
                          .arg(labels);
        // A refused reading must leave exactly one error record: 0 means that the refusal was
        // lost, 2 that it was filed again.
        if (!ok && (p.lotes != 0 || p.aceitos != 0 || p.outrosAceitos != 0 || p.erros.size() != 1))
            errado << QStringLiteral("answered \"%1\" but lot entries %2, accepted records %3, error records %4 "
                                     "(%5)")
                          .arg(QString::fromLatin1(resposta).trimmed())
                          .arg(p.lotes)
                          .arg(p.aceitos + p.outrosAceitos)
                          .arg(p.erros.size())
                          .arg(p.erros.join(QStringLiteral(" | ")));
        // soak counts discrepancies per fault by searching for "in flight at " and the start of
        // this label, so the wording here and the labels put into `emVoo` must change together.
        const QString quando = emVoo.contains(i) ? QStringLiteral(" [in flight at %1]").arg(emVoo.value(i)) : QString();
        // The last two texts go in with one arg call, which replaces both places at once: a
        // percent sign and digit inside a database message is left as it is.
        for (const QString& e : errado)
            falhas << QStringLiteral("reading %1 (pre-label %2): %3%4").arg(i + 1).arg(pre).arg(e, quando);
    }
    // A lot entry that no record names cannot be tied to a reading, so it is reported by itself,
    // without an in-flight mark.
    for (auto it = caixas.cbegin(); it != caixas.cend(); ++it)
        if (!lotesComRegistro.contains(it.key()))
            falhas << QStringLiteral("lot entry %1 (box %2) without an accepted record").arg(it.key()).arg(it.value());
    // Finds records whose pre-label belongs to no reading sent, including the group 0 of records
    // that name none.
    for (auto it = por.cbegin(); it != por.cend(); ++it)
        if (!lidas.contains(it.key()))
            falhas << QStringLiteral("records of no reading sent: pre-label %1, %2 lot entries, %3 records")
                          .arg(it.key())
                          .arg(it->lotes)
                          .arg(it->aceitos + it->outrosAceitos + int(it->erros.size()));

    // Printed for information and not held against the run: a box filed there but without its
    // label already fails the label count above.
    const double naoImpressos = escalar(c, QStringLiteral("select count(*) from kavro_pcp.lote_entrada_nao_impresso"));
    std::printf("  lot entries %lld, records accepted %d, rejected %d, labels of boxes %d, filed as not printed %.0f\n",
        qint64(lotes.rows.size()), aceitos, int(registros.rows.size()) - aceitos, etiquetasDeCaixas, naoImpressos);
    for (auto it = porCodigo.cbegin(); it != porCodigo.cend(); ++it)
        std::printf("    rejected %-12s %d\n", qPrintable(it.key()), it.value());
    return falhas;
}

// The run's settings, with the same defaults as the command line's options; main overwrites all
// but `reinicioServidor`, which it sets only when a data folder is given.
struct Opcoes {
    QString servidor;
    int caixas = 10000;
    int bancoSegundos = 5;
    int impressoraSegundos = 30;
    QStringList reinicioServidor; // empty: the server is not crash-restarted
    quint32 semente = 1;
};

// Prepares the plant, files the faults by reply count, runs the line until the controller is done
// or the wait runs out, then has conferir compare replies, records and labels. Gives 0 only for a
// complete run without discrepancies, otherwise 2; main keeps 1 for exceptions.
int soak(const Opcoes& o)
{
    const QString& servidor = o.servidor;
    const int caixas = o.caixas;
    QTemporaryDir pasta;
    // Any value in SOAK_KEEP leaves the working folder and the label folder in place after the
    // run.
    pasta.setAutoRemove(qEnvironmentVariableIsEmpty("SOAK_KEEP"));
    Banco banco(servidor, pasta.path());
    QTemporaryDir etiquetas(
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/soak-XXXXXX") : QString());
    etiquetas.setAutoRemove(pasta.autoRemove());
    auto impressora = std::make_unique<Impressora>(etiquetas.path());
    // The first printer's port is kept, since the plant is created with it and each later printer
    // must listen on the same one.
    const quint16 portaImpressora = impressora->porta();
    const quint16 porta = portaLivre();
    // Must equal the number of outages filed in the agenda below: 3 outages of 3 readings use up
    // the 9 extra ones.
    const int quedasDoBanco = 3;
    const int avulsas = quedasDoBanco * Falhas::kAvulsasPorQueda;
    criarPlanta(*Connection::open(banco.alvo()), { porta }, caixas + avulsas, portaImpressora);
    {
        // Outages of seconds are ridden out, never given up on.
        QSettings s(pasta.path() + QStringLiteral("/estacao-%1.ini").arg(kPrimeiraLinha), QSettings::IniFormat);
        // The enclosing block ends the QSettings object, which writes the file, before the first
        // station starts. A --db-down near or above this limit would let the station give up
        // during an outage.
        s.setValue(QStringLiteral("database/reconnect_limit_s"), 120);
    }

    QStringList leituras;
    for (int n = 1; n <= caixas; ++n)
        leituras << leitura(kPrimeiraLinha, n);
    Controlador controlador(porta, leituras, 0, 0);
    Falhas falhas(servidor, banco.nome(), controlador, impressora, etiquetas.path(), portaImpressora);
    falhas.bancoSegundos = o.bancoSegundos;
    falhas.impressoraSegundos = o.impressoraSegundos;
    falhas.reinicioServidor = o.reinicioServidor;
    falhas.sorteio.seed(o.semente);
    // Numbered on from the last box, so that no extra reading shares its pre-label with a regular
    // one.
    for (int n = caixas + 1; n <= caixas + avulsas; ++n)
        falhas.avulsas << leitura(kPrimeiraLinha, n);
    // Copied before the run because each outage takes readings off `falhas.avulsas`, while the
    // final check still needs them all in the order sent.
    const QStringList todas = leituras + falhas.avulsas;
    // Fractions of the run: with 10000 boxes the database goes away after 2000, 5000 and 8000
    // replies. The lower bound of 1 keeps a fault from being filed under 0 replies.
    for (const double f : { 0.2, 0.5, 0.8 })
        falhas.agenda.insert(std::max(1, int(caixas * f)), [&] { falhas.derrubarBanco(); });
    for (const double f : { 0.1, 0.3, 0.45, 0.65, 0.9 })
        falhas.agenda.insert(std::max(1, int(caixas * f)), [&] { falhas.derrubarControlador(); });
    falhas.agenda.insert(std::max(1, int(caixas * 0.35)), [&] { falhas.derrubarImpressora(); });
    for (const double f : { 0.15, 0.6, 0.75 })
        falhas.agenda.insert(std::max(1, int(caixas * f)), [&] { falhas.matarEstacao(); });
    if (!falhas.reinicioServidor.isEmpty())
        for (const double f : { 0.27, 0.7, 0.85 })
            falhas.agenda.insert(std::max(1, int(caixas * f)), [&] { falhas.reiniciarServidor(); });
    // The link that drives the faults: each reply count the controller reports is looked up in the
    // agenda.
    controlador.aoResponder = [&](int n) { falhas.depoisDe(n); };

    std::printf("soak: %d boxes on PostgreSQL (seed %u)%s\n", caixas, o.semente,
        falhas.reinicioServidor.isEmpty() ? " without server crash-restarts (no --pg-data)" : "");
    std::fflush(stdout);
    const qint64 inicio = relogio.nsecsElapsed();
    // Declared after `falhas`, hence destroyed before it: the station's callback uses that object.
    std::unique_ptr<Estacao> estacao;
    falhas.estacao = &estacao;
    falhas.novaEstacao = [&] { return std::make_unique<Estacao>(banco.alvo(), pasta.path(), kPrimeiraLinha, false); };
    falhas.log = pasta.path() + QStringLiteral("/estacao-%1.log").arg(kPrimeiraLinha);
    falhas.iniciarEstacao();
    // Longer than a station that gives up on the database (reconnect_limit_s) and is started again.
    const bool completo = aguardar({ &controlador }, 300000);
    const double segundos = (relogio.nsecsElapsed() - inicio) / 1e9;
    // Cleared before the stop, so that ending the station here can neither be counted as an exit
    // of its own nor schedule another start.
    estacao->saiuSozinha = {};
    estacao->parar();

    // The extra readings sent are those no longer on the list. With 10000 readings sent and 3 of
    // the 9 left over, this gives 10006.
    const int enviadas = int(controlador.envios.size()) + avulsas - int(falhas.avulsas.size());
    // Replies to the extra readings are kept apart in the controller and are all counted as 400 in
    // the line printed below; conferir looks at their actual text.
    const int respondidas = controlador.respondidas() + int(controlador.avulsas.size());
    std::printf("  readings sent %d (%lld while the database was away), answered %d (200: %d, 400: %d) in %.0f s%s\n",
        enviadas, avulsas - qint64(falhas.avulsas.size()), respondidas, respondidas - controlador.erros - int(controlador.avulsas.size()),
        controlador.erros + int(controlador.avulsas.size()), segundos, completo ? "" : " (the station stopped answering)");
    std::printf("  faults: database away %d times, server crash-restarted %d times, station killed %d times "
                "(%d readings sent again), controller dropped %d times, printer down %d times\n",
        falhas.bancoFora, falhas.servidorReiniciado, falhas.estacaoMorta, controlador.reenvios, falhas.quedas,
        falhas.impressoraFora);
    std::printf("  the station exited by itself %lld times%s\n", qint64(falhas.saidasSozinha.size()),
        falhas.saidasSozinha.isEmpty() ? "" : qPrintable(QStringLiteral(" (") + falhas.saidasSozinha.join(QStringLiteral("; ")) + QLatin1Char(')')));
    // Regular readings come first and extra ones after, in the readings as in the replies. The cut
    // at `enviadas` drops the extra readings that were never sent; the pairing by index needs one
    // text per regular reading.
    const QStringList discrepancias
        = conferir(*Connection::open(banco.alvo()), todas.mid(0, enviadas), controlador.textos + controlador.avulsas,
            etiquetas.path(), kPrimeiraLinha, falhas.emVoo);
    // Matches the start of the label, so "station kill" covers kills 1, 2 and 3. Lot entries and
    // records tied to no reading carry no mark, and the three counts may add up to less than the
    // total.
    const auto emVoo = [&](const char* falha) {
        return std::count_if(discrepancias.cbegin(), discrepancias.cend(),
            [&](const QString& d) { return d.contains(QLatin1String("in flight at ") + QLatin1String(falha)); });
    };
    std::printf("  discrepancies: %lld (in flight at a station kill %lld, at a server crash %lld, at a station's "
                "own exit %lld)\n",
        qint64(discrepancias.size()), qint64(emVoo("station kill")), qint64(emVoo("server crash")),
        qint64(emVoo("station exit")));
    for (const QString& d : discrepancias.mid(0, 50))
        std::printf("    %s\n", qPrintable(d));
    // Only the printout stops at 50; the result below depends on the whole list.
    if (discrepancias.size() > 50)
        std::printf("    ...\n");
    std::fflush(stdout);
    return completo && discrepancias.isEmpty() ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("soak"));
    // Started before anything else uses it: the announcements and the run's duration are both read
    // from this clock.
    relogio.start();
    QCommandLineParser opcoes;
    opcoes.setApplicationDescription(QStringLiteral("A Torfresma line on PostgreSQL through faults"));
    opcoes.addHelpOption();
    opcoes.addOptions({
        { "pg", "PostgreSQL server URI (a database is created on it and dropped).", "uri" },
        { "boxes", "Readings sent (one pre-label each).", "n", "10000" },
        { "db-down", "Seconds the database refuses connections each time.", "s", "5" },
        { "printer-down", "Seconds the printer is down.", "s", "30" },
        { "bin", "Folder of estacao and sim_printer (default: this program's).", "folder" },
        { "pg-data", "The server's data folder: it is crash-restarted 3 times (pg_ctl restart -m immediate, "
                     "as the folder's owner).", "folder" },
        { "pg-ctl", "pg_ctl to use (default: $PGBIN's, else the newest /usr/lib/postgresql/*/bin's).", "path" },
        { "seed", "Seed of the faults' moments within a box.", "n", "1" },
    });
    opcoes.process(app);
    // Set before soak runs, which starts the programs found in this folder.
    pastaProgramas = opcoes.isSet(QStringLiteral("bin")) ? QDir(opcoes.value(QStringLiteral("bin"))).absolutePath()
                                                         : QCoreApplication::applicationDirPath();
    try {
        const QString pg = opcoes.value(QStringLiteral("pg"));
        if (pg.isEmpty())
            falha(QStringLiteral("soak needs --pg"));
        Opcoes o;
        o.servidor = pg;
        // A text that is no number converts to 0 and so runs the minimum of 10 boxes.
        o.caixas = std::clamp(opcoes.value(QStringLiteral("boxes")).toInt(), 10, 99999);
        o.bancoSegundos = opcoes.value(QStringLiteral("db-down")).toInt();
        o.impressoraSegundos = opcoes.value(QStringLiteral("printer-down")).toInt();
        o.semente = opcoes.value(QStringLiteral("seed")).toUInt();
        if (opcoes.isSet(QStringLiteral("pg-data")))
            o.reinicioServidor = comandoReinicio(opcoes.value(QStringLiteral("pg-data")),
                opcoes.isSet(QStringLiteral("pg-ctl")) ? opcoes.value(QStringLiteral("pg-ctl")) : pgCtlPadrao());
        return soak(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "soak: %s\n", e.what());
        return 1;
    }
}
