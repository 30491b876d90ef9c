// The OPC line end to end: the station's window and reading thread on line 4 with the controller
// simulated by the OPC UA tag server, reached through libwtclient.so.
#include "devices/Rotinas.h"
#include "platform/LogSink.h"
#include "data/ErrosEstacao.h"
#include "tests/e2e/EstacaoSimuladores.h"

#include <QTcpServer>
#include <QTimer>

namespace
{
using namespace errosestacao;
using e2e::codigo;

quint16 portoLivre()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

class Asuan : public e2e::EstacaoSimuladores
{
protected:
    // One tag server for every test: it takes seconds to start.
    static void SetUpTestSuite()
    {
        porta = portoLivre();
        servidor = new SimProcess(QStringLiteral("sim_opcua"));
        ASSERT_TRUE(servidor->start({ "--port", QString::number(porta) }, 60000));
    }
    static void TearDownTestSuite()
    {
        delete servidor;
        servidor = nullptr;
    }

    void SetUp() override
    {
        EstacaoSimuladores::SetUp();
        imprimirEm(impressora);
        apontarServidor(porta);
        ASSERT_EQ(servidor->command(QStringLiteral("set Ident 0")), QStringLiteral("OK set"));
        inicioEscritas = servidor->lines().size();
    }

    void apontarServidor(quint16 p)
    {
        exec(
            QStringLiteral("update kavro_pcp.parametro_balanca set plc_tag_server = 'opc.tcp://127.0.0.1:%1'")
                .arg(p));
    }

    // The tag writes of this test, as "<tag> <value>", waiting (with the station's events running)
    // until there are n.
    QStringList escritas(int n, int ms = 10000)
    {
        QStringList saida;
        (void)QTest::qWaitFor(
            [&] {
                saida.clear();
                const QStringList todas = servidor->lines();
                for (int i = inicioEscritas; i < todas.size(); ++i)
                    if (todas[i].startsWith(QLatin1String("WRITE ")))
                        saida << todas[i].mid(6);
                return saida.size() >= n;
            },
            ms);
        return saida;
    }

    TF_ProducaoAutomatizada& iniciarLinha()
    {
        TF_ProducaoAutomatizada& j = abrirJanela();
        EXPECT_TRUE(j.selecionaLinhaPorId(4));
        j.btnInicio->click();
        return j;
    }

    void caixa(const QString& leitura)
    {
        ASSERT_EQ(servidor->command(QStringLiteral("box ") + leitura), QStringLiteral("OK box"));
    }

    int lotesEntrada()
    {
        return escalar(QStringLiteral("select count(*) from kavro_pcp.lote_entrada")).toInt();
    }

    static inline SimProcess* servidor = nullptr;
    static inline quint16 porta = 0;
    int inicioEscritas = 0;
    testsupport::RawPrinterListener impressora;
};

TEST_P(Asuan, TakesEachBoxOnceAndAcknowledgesIt)
{
    TF_ProducaoAutomatizada& j = iniciarLinha();
    ASSERT_NE(j.ThreadLeitura, nullptr) << ui_->texts().join('\n').toStdString();
    EXPECT_TRUE(aguardarProgresso(j, QStringLiteral("ERP Disponível - Aguardando Retorno...")));
    ASSERT_EQ(escritas(1), QStringList { "Write 1" });

    const QString leitura = codigo("1000400001") + QStringLiteral("12500g");
    caixa(leitura);
    const auto aceita = aguardarRegistro(1, 10000);
    ASSERT_TRUE(aceita);
    EXPECT_EQ(aceita->mensagem, QStringLiteral("Gerado Lote Entrada"));
    EXPECT_EQ(aceita->stringPlc, leitura);
    EXPECT_EQ(aceita->idLinha.toDouble(), 4);
    EXPECT_EQ(lotesEntrada(), 1);
    const QList<QByteArray> etiquetas = aguardarTrabalhos(impressora, 1);
    ASSERT_EQ(etiquetas.size(), 1);
    EXPECT_TRUE(etiquetas[0].contains("Produto: 101")) << etiquetas[0].toStdString();
    EXPECT_EQ(escritas(4), (QStringList { "Write 1", "Write 0", "Ident 0", "Write 1" }));

    // The controller shows the same box again: it is not taken, so the next record is the next box's.
    const quint64 despertares = j.ThreadLeitura->despertares();
    caixa(leitura);
    // Two polls ended after it was shown: at least one of them read it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return j.ThreadLeitura->despertares() >= despertares + 2; }, 5000));
    EXPECT_EQ(escritas(4).size(), 4);
    const QString semPreEtiqueta = codigo("1000499999") + QStringLiteral("12500g");
    caixa(semPreEtiqueta);
    const auto rejeitada = aguardarRegistro(2);
    ASSERT_TRUE(rejeitada);
    EXPECT_EQ(rejeitada->mensagem, ERROR_0004);
    EXPECT_EQ(rejeitada->stringPlc, semPreEtiqueta);
    EXPECT_EQ(registros(), 2);
    EXPECT_EQ(lotesEntrada(), 1);

    // Stopping tells the controller the station is not ready.
    ASSERT_EQ(escritas(7).size(), 7);
    j.btnInicio->click();
    EXPECT_EQ(escritas(8).value(7), QStringLiteral("Write 0"));
    pararEAguardar();
    EXPECT_EQ(registros(), 2);
}

// The periodic restart: the old thread lets go of the line and a new one connects again.
TEST_P(Asuan, ThePeriodicRestartConnectsAFreshThread)
{
    TF_ProducaoAutomatizada& j = iniciarLinha();
    ASSERT_EQ(escritas(1), QStringList { "Write 1" });
    TThreadLeitura* antiga = j.ThreadLeitura;
    j.TimerThreadTimer();
    EXPECT_EQ(escritas(3), (QStringList { "Write 1", "Write 0", "Write 1" }));
    EXPECT_TRUE(j.emExecucao());
    ASSERT_TRUE(QTest::qWaitFor([&] { return j.ThreadLeitura && j.ThreadLeitura != antiga; }, 5000));
    const QString leitura = codigo("1000400002") + QStringLiteral("12500g");
    caixa(leitura);
    const auto aceita = aguardarRegistro(1, 10000);
    ASSERT_TRUE(aceita);
    EXPECT_EQ(aceita->mensagem, QStringLiteral("Gerado Lote Entrada"));
}

// A record the database cannot take does not end the line: it is kept and written once the database
// takes it, and the next box is worked as any other.
TEST_P(Asuan, ARecordTheDatabaseCannotTakeIsKeptAndTheLineGoesOn)
{
    TF_ProducaoAutomatizada& j = iniciarLinha();
    ASSERT_EQ(escritas(1), QStringList { "Write 1" });
    exec("alter table kavro_pcp.producao_automatica rename to producao_automatica_fora");
    caixa(codigo("1000400001") + QStringLiteral("12500g"));
    EXPECT_FALSE(QTest::qWaitFor([&] { return j.ThreadLeitura == nullptr; }, 3000));
    exec("alter table kavro_pcp.producao_automatica_fora rename to producao_automatica");
    caixa(codigo("1000400002") + QStringLiteral("12500g"));
    EXPECT_TRUE(aguardarRegistro(2, 15000));
    EXPECT_TRUE(j.emExecucao());
    EXPECT_NE(j.ThreadLeitura, nullptr);
}

// The line's setup opens no line row: the error label takes the layout of the line the box work
// found for the box.
TEST_P(Asuan, ABoxRejectedByTheBoxWorkGetsItsLinesErrorLabel)
{
    exec("update kavro_pcp.linha_producao set imprime_etiqueta_erro = 1 where id_linha_producao = 4");
    TF_ProducaoAutomatizada& j = iniciarLinha();
    ASSERT_NE(j.ThreadLeitura, nullptr) << ui_->texts().join('\n').toStdString();
    ASSERT_EQ(escritas(1), QStringList { "Write 1" });
    caixa(codigo("1000400009", "000000999") + QStringLiteral("12500g"));
    const auto r = aguardarRegistro(1, 10000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->mensagem, ERROR_0006);
    const QList<QByteArray> etiquetas = aguardarTrabalhos(impressora, 1);
    ASSERT_EQ(etiquetas.size(), 1);
    EXPECT_TRUE(etiquetas[0].contains("CAIXA REJEITADA")) << etiquetas[0].toStdString();
    EXPECT_TRUE(etiquetas[0].contains("Registro " + QByteArray::number(qint64(r->id)) + " "))
        << etiquetas[0].toStdString();
    EXPECT_TRUE(ui_->texts().isEmpty()) << ui_->texts().join('\n').toStdString();
}

// A data tag that holds no character code: the cycle is an error record with no reading.
TEST_P(Asuan, ADataTagWithoutACharacterIsAnErrorRecord)
{
    TF_ProducaoAutomatizada& j = iniciarLinha();
    ASSERT_EQ(escritas(1), QStringList { "Write 1" });
    ASSERT_EQ(servidor->command(QStringLiteral("set Tag[3] -7")), QStringLiteral("OK set"));
    ASSERT_EQ(servidor->command(QStringLiteral("set Ident 1")), QStringLiteral("OK set"));
    const auto r = aguardarRegistro(1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->mensagem, ERROR_9997);
    EXPECT_TRUE(r->stringPlc.isEmpty());
    EXPECT_EQ(r->idLinha.toDouble(), 4);
    ASSERT_EQ(servidor->command(QStringLiteral("set Ident 0")), QStringLiteral("OK set"));
    ASSERT_EQ(servidor->command(QStringLiteral("set Tag[3] 0")), QStringLiteral("OK set"));
    EXPECT_NE(j.ThreadLeitura, nullptr);
}

TEST_P(Asuan, WithoutTheLibraryTheStationRecordsWhyAndStaysStopped)
{
    platform::Settings::instance().setValue(
        QStringLiteral("opc/library"), QStringLiteral("/nonexistent/libwtclient.so"));
    TF_ProducaoAutomatizada& j = iniciarLinha();
    platform::Settings::instance().remove(QStringLiteral("opc/library"));
    EXPECT_EQ(j.ThreadLeitura, nullptr);
    EXPECT_FALSE(j.emExecucao());
    ASSERT_EQ(registros(), 1);
    const e2e::Registro r = ultimosRegistros(1).value(0);
    EXPECT_EQ(r.mensagem, ERROR_9994);
    EXPECT_EQ(r.idLinha.toDouble(), 4);
    EXPECT_TRUE(r.stringPlc.isEmpty());
}

TEST_P(Asuan, WithoutTheServerTheOperatorIsWarnedAndTheStationStops)
{
    apontarServidor(portoLivre());
    TF_ProducaoAutomatizada& j = iniciarLinha();
    ASSERT_TRUE(QTest::qWaitFor([&] { return j.ThreadLeitura == nullptr; }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(j.ThreadLeitura, nullptr) << "no restart after a failed set-up";
    EXPECT_FALSE(j.emExecucao());
    EXPECT_EQ(j.edtprogresso->text(), QStringLiteral("Parado"));
    ASSERT_EQ(ui_->messages().size(), 1);
    EXPECT_EQ(ui_->messages()[0].text, ERROR_9995);
    EXPECT_EQ(ui_->messages()[0].caption, rotinas::kCaptionAdvertencia);
    EXPECT_EQ(ui_->messages()[0].icon, platform::MsgIcon::Warning);
    EXPECT_EQ(registros(), 0);
}

// A tag the server does not have: the record names the identifier tag.
TEST_P(Asuan, ATagTheServerLacksIsRecorded)
{
    exec(QStringLiteral("update kavro_pcp.parametro_balanca set plc_tag_identificador = 'ns=1;s=NoSuchTag'"));
    TF_ProducaoAutomatizada& j = iniciarLinha();
    ASSERT_TRUE(QTest::qWaitFor([&] { return j.ThreadLeitura == nullptr; }, 10000));
    EXPECT_FALSE(j.emExecucao());
    ASSERT_EQ(registros(), 1);
    EXPECT_EQ(ultimosRegistros(1).value(0).mensagem, ERROR_9996);
}

// A server that accepts the connection and never answers: the window keeps answering and shows the
// connect under way; a stop meanwhile ends the start quietly, a connect that runs out of time warns
// once. Neither leaves a record or a restart behind.
TEST_P(Asuan, AStalledServerNeverHoldsUpTheWindow)
{
    QTcpServer mudo; // the kernel accepts; nobody ever answers
    ASSERT_TRUE(mudo.listen(QHostAddress::LocalHost, 0));
    apontarServidor(mudo.serverPort());
    struct PrazoCurto { // each call of the OPC library
        PrazoCurto() { qputenv("WTCLIENT_TIMEOUT_MS", "3000"); }
        ~PrazoCurto() { qunsetenv("WTCLIENT_TIMEOUT_MS"); }
    } prazo;
    for (const bool parar : { true, false }) {
        SCOPED_TRACE(parar ? "stopped while connecting" : "connect runs out of time");
        ui_->clear();
        TF_ProducaoAutomatizada& j = iniciarLinha();
        EXPECT_TRUE(aguardarProgresso(j, QStringLiteral("Servidor OPC - conectando..."), 2500));
        ASSERT_NE(j.ThreadLeitura, nullptr) << "the connect runs on the reading thread";
        if (parar)
            j.btnInicio->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return j.ThreadLeitura == nullptr; }, 10000));
        EXPECT_FALSE(j.emExecucao());
        EXPECT_EQ(j.edtprogresso->text(), QStringLiteral("Parado"));
        EXPECT_EQ(ui_->texts(), parar ? QStringList() : QStringList { ERROR_9995 });
        EXPECT_EQ(registros(), 0);
        fecharJanela();
    }
}

// A server that goes away: one record and one state in the window and the log, polls spaced out
// while it is gone, and the line back at work once it answers again. An idle line logs no polls.
TEST_P(Asuan, ALostServerIsOneRecordAndOneStateUntilItAnswersAgain)
{
    const quint16 p = portoLivre();
    auto proprio = std::make_unique<SimProcess>(QStringLiteral("sim_opcua"));
    ASSERT_TRUE(proprio->start({ "--port", QString::number(p) }, 60000));
    apontarServidor(p);
    QStringList log;
    QObject ouvinte; // gone before the list it fills
    QObject::connect(&platform::LogSink::instance(), &platform::LogSink::lineWritten, &ouvinte,
        [&](const QString& linha) { log << linha; });
    TF_ProducaoAutomatizada& j = iniciarLinha();
    ASSERT_NE(j.ThreadLeitura, nullptr) << ui_->texts().join('\n').toStdString();
    ASSERT_TRUE(aguardarProgresso(j, QStringLiteral("ERP Disponível - Aguardando Retorno...")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.filter(QStringLiteral("Valor DTR")).isEmpty(); }, 5000));
    log.clear();
    QTest::qWait(1000);
    EXPECT_TRUE(log.filter(QStringLiteral("DTR")).isEmpty()) << log.join('\n').toStdString();

    proprio->stop();
    const auto r = aguardarRegistro(1, 15000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->mensagem, ERROR_9996);
    EXPECT_TRUE(r->stringPlc.isEmpty());
    EXPECT_EQ(r->idLinha.toDouble(), 4);
    EXPECT_TRUE(aguardarProgresso(j, QStringLiteral("Servidor OPC sem resposta - reconectando...")));
    QTest::qWait(2000);
    EXPECT_EQ(registros(), 1) << "one record for the lost server, not one per poll";
    EXPECT_EQ(log.filter(QStringLiteral("reconectando")).size(), 1) << log.join('\n').toStdString();

    proprio = std::make_unique<SimProcess>(QStringLiteral("sim_opcua"));
    ASSERT_TRUE(proprio->start({ "--port", QString::number(p) }, 60000));
    EXPECT_TRUE(aguardarProgresso(j, QStringLiteral("ERP Disponível - Aguardando Retorno..."), 20000));
    EXPECT_EQ(proprio->waitForLine(QStringLiteral("WRITE Write"), 10000), QStringLiteral("WRITE Write 1"))
        << "the controller is told again that the station is ready";
    const QString leitura = codigo("1000400003") + QStringLiteral("12500g");
    ASSERT_EQ(proprio->command(QStringLiteral("box ") + leitura), QStringLiteral("OK box"));
    const auto aceita = aguardarRegistro(2, 10000);
    ASSERT_TRUE(aceita);
    EXPECT_EQ(aceita->mensagem, QStringLiteral("Gerado Lote Entrada"));
    EXPECT_EQ(aceita->stringPlc, leitura);
}

const auto kBackends = ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres);
INSTANTIATE_TEST_SUITE_P(Backends, Asuan, kBackends, testsupport::backendName);

} // namespace
