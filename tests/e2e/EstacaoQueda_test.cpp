// A headless station on a Torfresma line killed (SIGKILL) at random moments over a few hundred
// boxes and started again each time, the test being the controller: it sends each box's reading
// and sends it again, to the new station, when it got no answer. Then the controller's answers, the
// database and the printed labels must agree.
#include "platform/db/Connection.h"
#include "tests/support/RawPrinterListener.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using testsupport::Backend;

namespace
{

constexpr int kCaixas = 240;
constexpr int kLinha = 3;
constexpr qint64 kPrimeiraPreEtiqueta = 1000000000LL + kLinha * 100000LL + 1;

QString programa(const QString& nome)
{
    return QCoreApplication::applicationDirPath() + "/" + nome;
}

// A demo box of line 3 as its controller sends it: product, pre-label, marks, pieces, grams. Every
// tenth box weighs too little and is rejected.
QString leitura(qint64 preEtiqueta, int sequencialProduto)
{
    const int pecas = 3 + int(preEtiqueta % 6);
    const int gramas = preEtiqueta % 10 == 0 ? 500 : 9000 + int(preEtiqueta * 739 % 3000);
    return QStringLiteral("%1").arg(100 + sequencialProduto, 9, 10, QLatin1Char('0')) + QString::number(preEtiqueta)
        + QStringLiteral("110") + QStringLiteral("%1").arg(pecas, 2, 10, QLatin1Char('0')) + QStringLiteral("0")
        + QString::number(gramas) + QStringLiteral("g");
}

quint16 portaLivre()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// The station as a service, killed and started again by the test.
class Estacao
{
public:
    Estacao(QString banco, QString ini, QString log)
        : banco_(std::move(banco))
        , ini_(std::move(ini))
        , log_(std::move(log))
    {
    }
    ~Estacao() { mata(); }

    void inicia()
    {
        processo_ = std::make_unique<QProcess>();
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert("ClientName", "ESTACAODEMO");
        processo_->setProcessEnvironment(ambiente);
        // A file, not a pipe: the test blocks on the controller's socket and reads no pipe meanwhile.
        processo_->setStandardOutputFile(log_, QIODevice::Append);
        processo_->setStandardErrorFile(log_, QIODevice::Append);
        processo_->start(programa("estacao"),
            { "--db", banco_, "--config", ini_, "--line", QString::number(kLinha), "--start", "--headless" });
        ASSERT_TRUE(processo_->waitForStarted(10000));
        ++inicios;
    }
    void mata()
    {
        if (!processo_ || processo_->state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(processo_->processId()), SIGKILL);
        processo_->waitForFinished(10000);
        ++quedas;
    }
    // SIGTERM: the box in work is finished first.
    int para()
    {
        ::kill(pid_t(processo_->processId()), SIGTERM);
        processo_->waitForFinished(20000);
        return processo_->exitCode();
    }
    bool vivo() const { return processo_ && processo_->state() == QProcess::Running; }
    QString log() const
    {
        QFile f(log_);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().right(6000)) : QString();
    }

    int inicios = 0;
    int quedas = 0;

private:
    QString banco_;
    QString ini_;
    QString log_;
    std::unique_ptr<QProcess> processo_;
};

// The test's side of the controller link: the station's answers start with their status.
class Controlador
{
public:
    explicit Controlador(quint16 porta)
        : porta_(porta)
    {
    }
    // Connects to the station (retrying while it starts); false when it never listens.
    bool conecta(Estacao& estacao)
    {
        QDeadlineTimer prazo(30000);
        while (!prazo.hasExpired() && estacao.vivo()) {
            socket_ = std::make_unique<QTcpSocket>();
            socket_->connectToHost(QHostAddress::LocalHost, porta_);
            // The station closes a connection it does not take yet; one it keeps stays open.
            if (socket_->waitForConnected(500) && !socket_->waitForDisconnected(200))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    void envia(const QString& texto)
    {
        buffer_.clear();
        socket_->write(texto.toLatin1());
        socket_->flush();
    }
    // The answer's status ("200" or "400"), once its status has come; empty when the link ended
    // or `ms` passed without one.
    QString resposta(int ms)
    {
        static const QRegularExpression status(QStringLiteral("([24]00): "));
        QDeadlineTimer prazo(ms);
        for (;;) {
            buffer_ += socket_->readAll();
            const auto m = status.match(QString::fromLatin1(buffer_));
            if (m.hasMatch())
                return m.captured(1);
            if (prazo.hasExpired() || socket_->state() != QAbstractSocket::ConnectedState)
                return {};
            socket_->waitForReadyRead(int(std::max<qint64>(1, prazo.remainingTime())));
        }
    }

private:
    quint16 porta_;
    std::unique_ptr<QTcpSocket> socket_;
    QByteArray buffer_;
};

// What a printed label says: its box number and net weight. The demo's box label (its barcode's
// text and "Peso líquido") or its export label (eleven-digit number, product 103, weight last).
struct Etiqueta {
    QString numeroCaixa;
    double peso = 0;
};

std::optional<Etiqueta> leEtiqueta(const QByteArray& trabalho)
{
    static const QRegularExpression zpl(
        QStringLiteral("quido: ([0-9.,]+) kg.*\\^BCN,\\d+,Y,N,N\\^FD([^^]*)\\^FS"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression exportacao(
        QStringLiteral("^ETIQUETA DE CAIXA\\s*(\\d{11})103.*\\D(\\d+[.,]\\d{3})\\r\\n$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QString texto = QString::fromLatin1(trabalho);
    auto peso = [](QString t) { return t.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(); };
    if (const auto m = zpl.match(texto); m.hasMatch())
        return Etiqueta { m.captured(2), peso(m.captured(1)) };
    if (const auto m = exportacao.match(texto); m.hasMatch())
        return Etiqueta { m.captured(1), peso(m.captured(2)) };
    return std::nullopt;
}

class EstacaoQueda : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pasta_.isValid());
        banco_ = GetParam() == Backend::Postgres ? testsupport::createPgDatabase()
                                                 : testsupport::createDataFolder() + "/demo";
        QProcess ferramenta;
        ferramenta.start(programa("kavro_schema"), { "--create", banco_, "--demo" });
        ASSERT_TRUE(ferramenta.waitForFinished(180000));
        ASSERT_EQ(ferramenta.exitCode(), 0) << ferramenta.readAllStandardError().toStdString();
        porta_ = portaLivre();
        conexao_ = platform::db::Connection::open(banco_);
        conexao_->execute(QStringLiteral("update kavro_pcp.linha_producao set imprime_etiqueta_erro = 0, "
                                         "port_automatizacao = %1 where id_linha_producao = %2")
                              .arg(porta_)
                              .arg(kLinha));
        conexao_->execute("update kavro_pcp.parametro_balanca set porta_impressora_1 = '"
            + QString::fromLatin1(impressora_.address()) + "'");
        ini_ = pasta_.filePath("estacao.ini");
        QSettings s(ini_, QSettings::IniFormat);
        s.setValue("station/label_pause_ms", 0);
        s.setValue("station/state_dir", pasta_.filePath("estado"));
    }

    double escalar(const QString& sql)
    {
        const auto r = conexao_->execute(sql);
        return r.rows.isEmpty() ? 0 : r.rows.first().first().toDouble();
    }

    QTemporaryDir pasta_;
    QString banco_;
    QString ini_;
    quint16 porta_ = 0;
    testsupport::RawPrinterListener impressora_;
    std::unique_ptr<platform::db::Connection> conexao_;
};

TEST_P(EstacaoQueda, killedAtRandomTheControllersAnswersTheDatabaseAndTheLabelsAgree)
{
    std::mt19937 sorteio(20261218u + unsigned(GetParam()));
    Estacao estacao(banco_, ini_, pasta_.filePath("estacao.log"));
    ASSERT_NO_FATAL_FAILURE(estacao.inicia());
    Controlador controlador(porta_);
    ASSERT_TRUE(controlador.conecta(estacao)) << estacao.log().toStdString();

    // How long a box takes here, to kill at moments inside a box's work.
    double duracaoMedia = 30;
    QMap<qint64, QString> respostas; // pre-label -> the answer the controller took
    for (int i = 0; i < kCaixas; ++i) {
        const qint64 preEtiqueta = kPrimeiraPreEtiqueta + i;
        const QString texto = leitura(preEtiqueta, int(i % 4) + 1);
        for (int tentativa = 0; respostas.value(preEtiqueta).isEmpty(); ++tentativa) {
            ASSERT_LT(tentativa, 10) << texto.toStdString() << '\n' << estacao.log().toStdString();
            QElapsedTimer relogio;
            relogio.start();
            controlador.envia(texto);
            if (std::uniform_int_distribution<int>(0, 6)(sorteio) == 0) {
                const int ms = std::uniform_int_distribution<int>(0, int(duracaoMedia * 1.5))(sorteio);
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                estacao.mata();
            }
            // An answer the station wrote before it died still arrives.
            const QString r = controlador.resposta(estacao.vivo() ? 20000 : 500);
            if (!r.isEmpty()) {
                respostas[preEtiqueta] = r;
                duracaoMedia = 0.9 * duracaoMedia + 0.1 * double(relogio.elapsed());
                continue;
            }
            ASSERT_FALSE(estacao.vivo()) << "a living station left a box unanswered: " << texto.toStdString()
                                         << '\n'
                                         << estacao.log().toStdString();
            ASSERT_NO_FATAL_FAILURE(estacao.inicia());
            ASSERT_TRUE(controlador.conecta(estacao)) << estacao.log().toStdString();
        }
    }
    EXPECT_EQ(estacao.para(), 0) << estacao.log().toStdString();
    EXPECT_GE(estacao.quedas, 10) << "the seed killed too few times to show anything";

    // The database: every "200" has one accepted record and its one lot entry; every other
    // answer has none; no lot entry beyond them. Each box has its one record, accepted or not.
    QMap<QString, double> pesoPorCaixa; // box number -> net weight of the lot entry
    int aceitas = 0;
    for (auto it = respostas.cbegin(); it != respostas.cend(); ++it) {
        const auto r = conexao_->execute(QStringLiteral(
            "select le.numero_caixa, le.peso from kavro_pcp.producao_automatica pa\n"
            "  join kavro_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada\n"
            " where pa.id_pre_etiqueta = %1 and pa.mensagem_erro = 'Gerado Lote Entrada'")
                                             .arg(it.key()));
        const bool aceita = it.value() == QLatin1String("200");
        ASSERT_EQ(r.rows.size(), aceita ? 1 : 0) << "pre-label " << it.key() << " answered " << it.value().toStdString();
        EXPECT_EQ(escalar(QStringLiteral("select count(*) from kavro_pcp.producao_automatica where id_pre_etiqueta = %1")
                              .arg(it.key())),
            1)
            << "pre-label " << it.key() << " answered " << it.value().toStdString();
        if (aceita) {
            ++aceitas;
            pesoPorCaixa.insert(r.rows.first().at(0).toString(), r.rows.first().at(1).toDouble());
        }
    }
    EXPECT_GE(aceitas, kCaixas * 8 / 10) << [&] {
        QString motivos;
        for (const auto& l : conexao_->execute(QStringLiteral("select mensagem_erro, count(*) from "
                                                   "kavro_pcp.producao_automatica group by mensagem_erro")).rows)
            motivos += l.at(0).toString() + " x" + l.at(1).toString() + "\n";
        return motivos.toStdString();
    }();
    EXPECT_EQ(escalar(QStringLiteral("select count(*) from kavro_pcp.lote_entrada")), aceitas);
    EXPECT_EQ(escalar(QStringLiteral("select count(*) from kavro_pcp.producao_automatica "
                                     "where mensagem_erro = 'Gerado Lote Entrada'")),
        aceitas);

    // The labels: one with its weight for every accepted box, none for a box the database does not
    // hold. A label printed just before the station died, its print not yet marked, prints again
    // after the restart: at most one such copy per kill.
    const QList<QByteArray> trabalhos = impressora_.waitForJobs(aceitas, 5000);
    QMap<QString, int> etiquetasPorCaixa;
    int rasgadas = 0; // cut off as the station died while sending it
    for (const QByteArray& t : trabalhos) {
        const auto e = leEtiqueta(t);
        if (!e) {
            ++rasgadas;
            std::printf("[ queda    ] label cut off: %s\n", t.left(300).toStdString().c_str());
            continue;
        }
        ASSERT_TRUE(pesoPorCaixa.contains(e->numeroCaixa))
            << "label of a box the database does not hold: " << e->numeroCaixa.toStdString();
        EXPECT_DOUBLE_EQ(e->peso, pesoPorCaixa.value(e->numeroCaixa)) << e->numeroCaixa.toStdString();
        ++etiquetasPorCaixa[e->numeroCaixa];
    }
    int copias = 0;
    for (auto it = pesoPorCaixa.cbegin(); it != pesoPorCaixa.cend(); ++it) {
        EXPECT_GE(etiquetasPorCaixa.value(it.key()), 1) << "accepted box without label: " << it.key().toStdString();
        copias += std::max(0, etiquetasPorCaixa.value(it.key()) - 1);
    }
    EXPECT_LE(copias + rasgadas, estacao.quedas);
    std::printf("[ queda    ] %d boxes, %d accepted, %d kills, %d labels printed twice\n", kCaixas, aceitas,
        estacao.quedas, copias);
}

INSTANTIATE_TEST_SUITE_P(Backends, EstacaoQueda,
    ::testing::Values(Backend::Sqlite, Backend::Postgres), testsupport::backendName);

} // namespace
