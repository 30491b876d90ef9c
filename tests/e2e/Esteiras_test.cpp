// The conveyor lines end to end: the station's window and reading thread with the Torfresma
// controller (line 3, our client) and the Aplipack controller (line 2, our server) simulated over
// loopback TCP.
#include "platform/StateFolder.h"
#include "platform/db/Transaction.h"
#include "data/ErrosEstacao.h"
#include "devices/Rotinas.h"
#include "platform/Printers.h"
#include "platform/Settings.h"
#include "station/TLigacaoTorfresma.h"
#include "station/TServidorTorfresma.h"
#include "tests/e2e/EstacaoSimuladores.h"
#include "tests/support/Cups.h"
#include "tests/support/FalhasBanco.h"

#include <QFile>

namespace
{
using namespace errosestacao;
using e2e::codigo;

const QString kGerado = QStringLiteral("Gerado Lote Entrada");
const QString kTransacaoOk = QStringLiteral("200: Transação OK");

class Esteira : public e2e::EstacaoSimuladores
{
protected:
    void SetUp() override
    {
        EstacaoSimuladores::SetUp();
        imprimirEm(impressora);
    }

    TF_ProducaoAutomatizada& iniciarLinha(double idLinha, const QString& aguardando)
    {
        TF_ProducaoAutomatizada& j = abrirJanela();
        EXPECT_TRUE(j.selecionaLinhaPorId(idLinha));
        j.btnInicio->click();
        EXPECT_NE(j.ThreadLeitura, nullptr) << ui_->texts().join('\n').toStdString();
        EXPECT_TRUE(aguardarProgresso(j, aguardando));
        return j;
    }

    // The lines a simulator printed that start with prefix, without it.
    static QStringList linhas(SimProcess& sim, const QString& prefixo)
    {
        QStringList saida;
        for (const QString& l : sim.lines())
            if (l.startsWith(prefixo))
                saida << l.mid(prefixo.size());
        return saida;
    }

    // Waits while the station's events run (a blocking wait would stall it).
    static QStringList aguardarLinhas(SimProcess& sim, const QString& prefixo, int n, int ms = 10000)
    {
        (void)QTest::qWaitFor([&] { return linhas(sim, prefixo).size() >= n; }, ms);
        return linhas(sim, prefixo);
    }

    int lotesEntrada()
    {
        return escalar(QStringLiteral("select count(*) from kavro_pcp.lote_entrada")).toInt();
    }

    testsupport::RawPrinterListener impressora;
};

// ---- Torfresma: the controller connects to the station and sends each box's reading.

class Torfresma : public Esteira
{
protected:
    TF_ProducaoAutomatizada& iniciar()
    {
        // Port 0: the station listens where the system lets it, so parallel runs never collide.
        exec(QStringLiteral(
            "update kavro_pcp.linha_producao set port_automatizacao = 0 where id_linha_producao = 3"));
        TF_ProducaoAutomatizada& j = iniciarLinha(3, QStringLiteral("ERP Disponível - Aguardando..."));
        EXPECT_TRUE(controlador.start({ "--port", QString::number(porta(j)) }));
        EXPECT_EQ(aguardarLinhas(controlador, QStringLiteral("CONNECTED"), 1).size(), 1);
        return j;
    }

    static quint16 porta(const TF_ProducaoAutomatizada& j)
    {
        auto& ligacao = dynamic_cast<TLigacaoTorfresma&>(j.ThreadLeitura->ligacao());
        return dynamic_cast<TServidorTorfresma&>(ligacao.endpoint()).portaEscuta();
    }

    void enviar(const QString& texto)
    {
        ASSERT_EQ(controlador.command(QStringLiteral("send ") + texto), QStringLiteral("OK send"));
    }

    QStringList respostas(int n) { return aguardarLinhas(controlador, QStringLiteral("RECV "), n); }

    SimProcess controlador { QStringLiteral("sim_torfresma") };
};

TEST_P(Torfresma, AnswersEachBoxAndIgnoresARepeatedReading)
{
    TF_ProducaoAutomatizada& j = iniciar();
    const QString leitura = codigo("1000300001") + QStringLiteral("12500g");
    enviar(leitura);
    const auto aceita = aguardarRegistro(1, 10000);
    ASSERT_TRUE(aceita);
    EXPECT_EQ(aceita->mensagem, kGerado);
    EXPECT_EQ(aceita->stringPlc, leitura);
    EXPECT_EQ(aceita->idLinha.toDouble(), 3);
    EXPECT_EQ(lotesEntrada(), 1);
    EXPECT_EQ(respostas(1), QStringList { kTransacaoOk });
    const QList<QByteArray> etiquetas = aguardarTrabalhos(impressora, 1);
    ASSERT_EQ(etiquetas.size(), 1);
    EXPECT_TRUE(etiquetas[0].contains("Produto: 101")) << etiquetas[0].toStdString();

    // The controller repeats itself: nothing is taken, so the next record is the next box's.
    enviar(leitura);
    const QString semPreEtiqueta = codigo("1000399999") + QStringLiteral("12500g");
    enviar(semPreEtiqueta);
    const auto rejeitada = aguardarRegistro(2);
    ASSERT_TRUE(rejeitada);
    EXPECT_EQ(rejeitada->mensagem, ERROR_0004);
    EXPECT_EQ(rejeitada->stringPlc, semPreEtiqueta);
    EXPECT_TRUE(rejeitada->idPreEtiqueta.isNull());
    EXPECT_EQ(respostas(2), (QStringList { kTransacaoOk, QStringLiteral("400: ") + ERROR_0004 }));

    // A controller failure is a rejected box; the same failure again is one more.
    for (int vez = 1; vez <= 2; ++vez) {
        SCOPED_TRACE(vez);
        ASSERT_EQ(controlador.command(QStringLiteral("error 3")), QStringLiteral("OK error"));
        const auto falha = aguardarRegistro(2 + vez);
        ASSERT_TRUE(falha);
        EXPECT_EQ(falha->mensagem, ERROR_0026);
        EXPECT_EQ(falha->idLinha.toDouble(), 3);
        // The first is recorded with the controller's text; its repetition is not a new reading.
        EXPECT_EQ(falha->stringPlc, vez == 1 ? QStringLiteral("ERRO3") : QString());
        EXPECT_EQ(respostas(2 + vez).value(1 + vez), QStringLiteral("400: ") + ERROR_0026);
    }
    EXPECT_EQ(registros(), 4);
    EXPECT_EQ(lotesEntrada(), 1);
    EXPECT_NE(j.ThreadLeitura, nullptr);
}

// How the controller's writes reach the station does not matter: a reading in two writes is one
// box, two readings in one write are two boxes, each answered in turn.
TEST_P(Torfresma, SplitAndMergedWritesAreTheReadingsSent)
{
    iniciar();
    const QString primeira = codigo("1000300001") + QStringLiteral("12500g");
    const QString segunda = codigo("1000399999") + QStringLiteral("10480g");
    const QString terceira = codigo("1000300002") + QStringLiteral("11000g");
    enviar(primeira.left(20));
    enviar(primeira.mid(20));
    enviar(segunda + terceira);
    ASSERT_TRUE(aguardarRegistro(3, 15000));
    const QList<e2e::Registro> r = ultimosRegistros(3); // newest first
    EXPECT_EQ(r[2].stringPlc, primeira);
    EXPECT_EQ(r[2].mensagem, kGerado);
    EXPECT_EQ(r[1].stringPlc, segunda);
    EXPECT_EQ(r[1].mensagem, ERROR_0004);
    EXPECT_EQ(r[0].stringPlc, terceira);
    EXPECT_EQ(r[0].mensagem, kGerado);
    EXPECT_EQ(
        respostas(3), (QStringList { kTransacaoOk, QStringLiteral("400: ") + ERROR_0004, kTransacaoOk }));
}

// The last text taken is the window's: a new thread does not take the box its predecessor took.
TEST_P(Torfresma, ARestartedStationDoesNotTakeTheLastReadingAgain)
{
    TF_ProducaoAutomatizada& j = iniciar();
    const QString leitura = codigo("1000300001") + QStringLiteral("12500g");
    enviar(leitura);
    ASSERT_TRUE(aguardarRegistro(1, 10000));
    ASSERT_EQ(respostas(1).size(), 1);
    j.btnInicio->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return j.ThreadLeitura == nullptr; }, 5000));
    ASSERT_EQ(j.controleValor().get(), leitura);

    controlador.stop();
    j.btnInicio->click();
    ASSERT_TRUE(aguardarProgresso(j, QStringLiteral("ERP Disponível - Aguardando...")));
    SimProcess outro { QStringLiteral("sim_torfresma") };
    ASSERT_TRUE(outro.start({ "--port", QString::number(porta(j)) }));
    ASSERT_EQ(aguardarLinhas(outro, QStringLiteral("CONNECTED"), 1).size(), 1);
    const QString semPreEtiqueta = codigo("1000399999") + QStringLiteral("12500g");
    ASSERT_EQ(outro.command(QStringLiteral("send ") + semPreEtiqueta), QStringLiteral("OK send"));
    const auto r = aguardarRegistro(2);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->mensagem, ERROR_0004);
    EXPECT_EQ(registros(), 2);
    EXPECT_EQ(aguardarLinhas(outro, QStringLiteral("RECV "), 1),
        QStringList { QStringLiteral("400: ") + ERROR_0004 });
}

// The controller is told "400" for a box whose label did not go out, never "200" first.
TEST_P(Torfresma, ABoxWhoseLabelFailsIsAnsweredWithTheErrorOnly)
{
    iniciar();
    // The company's box numbering cannot be read: the label request cannot be built.
    exec("alter table kavro_pcp.parametro_numero_etiqueta rename to parametro_numero_etiqueta_fora");
    const QString leitura = codigo("1000300001") + QStringLiteral("12500g");
    enviar(leitura);
    const QStringList resposta = respostas(1);
    ASSERT_EQ(resposta.size(), 1);
    const auto r = ultimosRegistros(1).value(0);
    EXPECT_TRUE(r.mensagem.startsWith(ERROR_9992 + QStringLiteral(" - "))) << r.mensagem.toStdString();
    EXPECT_EQ(r.stringPlc, leitura);
    EXPECT_TRUE(r.idLoteEntrada.isNull());
    EXPECT_EQ(lotesEntrada(), 0);
    EXPECT_EQ(resposta[0], QStringLiteral("400: ") + r.mensagem);
    EXPECT_EQ(registros(), 1);
    exec("alter table kavro_pcp.parametro_numero_etiqueta_fora rename to parametro_numero_etiqueta");
}

// The spooler's word is the label's: a box whose label job waits on a disabled queue behind
// "GENERIC" is answered "400" with the spooler's reason, never "200", and leaves no lot entry.
TEST_P(Torfresma, ABoxWhoseSpoolerJobCannotPrintIsAnswered400)
{
    testsupport::PrivateCups cups;
    ASSERT_TRUE(cups.running()) << cups.error().toStdString();
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Zebra_Generic"), impressora.port()));
    ASSERT_TRUE(cups.admin(QStringLiteral("cupsdisable"), { QStringLiteral("Zebra_Generic") }));
    platform::Printers::resetSelection();
    exec("update kavro_pcp.parametro_balanca set porta_impressora_1 = 'GENERIC'");
    iniciar();
    const QString leitura = codigo("1000300001") + QStringLiteral("12500g");
    enviar(leitura);
    const QStringList resposta = respostas(1);
    ASSERT_EQ(resposta.size(), 1);
    const auto r = ultimosRegistros(1).value(0);
    EXPECT_TRUE(
        r.mensagem.startsWith(ERROR_9992 + QStringLiteral(" - A fila de Impressão não imprimiu a etiqueta!")))
        << r.mensagem.toStdString();
    EXPECT_EQ(resposta[0], QStringLiteral("400: ") + r.mensagem);
    EXPECT_TRUE(r.idLoteEntrada.isNull());
    EXPECT_EQ(lotesEntrada(), 0);
    EXPECT_EQ(registros(), 1);
    platform::Printers::resetSelection();
}

// The database goes away while a box is in work: the box waits, readings sent meanwhile are answered
// "400" at once and kept, and once the database is back the box is recorded once and the kept
// readings get their error records, in the order they came.
TEST_P(Torfresma, ReadingsDuringADatabaseOutageAreAnsweredKeptAndRecordedOnceInOrder)
{
    if (GetParam() != testsupport::Backend::Postgres)
        GTEST_SKIP() << "an embedded database has no server to lose";
    const QString diario = platform::stateFolder() + QStringLiteral("leituras_sem_banco_linha3.jsonl");
    QFile::remove(diario);
    platform::Settings::instance().setValue(QStringLiteral("database/reconnect_limit_s"), 120);
    TF_ProducaoAutomatizada& j = iniciar();
    const QString caixa = codigo("1000300001") + QStringLiteral("12500g");
    const QStringList adiadas { codigo("1000300002") + QStringLiteral("12600g"),
        codigo("1000300003") + QStringLiteral("12700g") };

    testsupport::cortaBanco(*conn_, true);
    enviar(caixa);
    ASSERT_TRUE(aguardarProgresso(j, QStringLiteral("Banco de dados indisponível - reconectando")));
    for (const QString& l : adiadas)
        enviar(l);
    const QString semBanco = QStringLiteral("400: ") + ERROR_9999 + QStringLiteral(" - Banco de dados indisponível");
    EXPECT_EQ(respostas(2), (QStringList { semBanco, semBanco }));
    EXPECT_TRUE(QFile::exists(diario));

    testsupport::cortaBanco(*conn_, false);
    EXPECT_EQ(respostas(3).value(2), kTransacaoOk);
    ASSERT_TRUE(aguardarRegistro(3, 20000));
    const QList<e2e::Registro> r = ultimosRegistros(3); // newest first
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[2].mensagem, kGerado);
    EXPECT_EQ(r[2].stringPlc, caixa);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[1 - i].stringPlc, adiadas[i]);
        EXPECT_EQ(r[1 - i].mensagem, ERROR_9999 + QStringLiteral(" - Banco de dados indisponível"));
        EXPECT_TRUE(r[1 - i].idLoteEntrada.isNull());
    }
    EXPECT_EQ(lotesEntrada(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(diario); }, 5000));
    EXPECT_EQ(registros(), 3);
    platform::Settings::instance().remove(QStringLiteral("database/reconnect_limit_s"));
}

// Another session holds the box's tables past the statement timeout for longer than a box may
// wait: the box is answered "400" as a busy database and its error record, which cannot be written
// either, waits in the journal. The line goes on: once the lock goes, the kept record is written
// and the next box is recorded.
TEST_P(Torfresma, ABusyDatabaseBeyondTheBoxsLimitIsAnsweredAndTheLineGoesOn)
{
    if (GetParam() != testsupport::Backend::Postgres)
        GTEST_SKIP() << "the station's own unit test holds a SQLite file's write lock";
    auto& settings = platform::Settings::instance();
    settings.setValue(QStringLiteral("database/busy_limit_s"), 1);
    exec(QStringLiteral("set statement_timeout = 300")); // the station's session
    TF_ProducaoAutomatizada& j = iniciar();
    const QString ocupada = codigo("1000300001") + QStringLiteral("12500g");
    const QString seguinte = codigo("1000300002") + QStringLiteral("12600g");
    auto outra = testsupport::openSecondConnection(*conn_);
    {
        platform::db::Transaction segura(*outra);
        outra->execute(QStringLiteral(
            "lock table kavro_pcp.lote_entrada, kavro_pcp.producao_automatica in exclusive mode"));
        enviar(ocupada);
        const QStringList resposta = respostas(1);
        ASSERT_EQ(resposta.size(), 1);
        EXPECT_TRUE(resposta[0].startsWith(QStringLiteral("400: ") + ERROR_9999 + QStringLiteral(" - Banco de dados ocupado: ")))
            << resposta[0].toStdString();
        segura.commit();
    }
    enviar(seguinte);
    EXPECT_EQ(respostas(2).value(1), kTransacaoOk);
    ASSERT_TRUE(aguardarRegistro(2, 20000));
    QList<e2e::Registro> r = ultimosRegistros(2); // the kept record is written after the next box's
    ASSERT_EQ(r.size(), 2);
    if (r[0].stringPlc == seguinte)
        std::swap(r[0], r[1]);
    EXPECT_EQ(r[1].stringPlc, seguinte);
    EXPECT_EQ(r[1].mensagem, kGerado);
    EXPECT_EQ(r[0].stringPlc, ocupada);
    EXPECT_TRUE(r[0].mensagem.startsWith(ERROR_9999 + QStringLiteral(" - Banco de dados ocupado: ")))
        << r[0].mensagem.toStdString();
    EXPECT_TRUE(r[0].idLoteEntrada.isNull());
    EXPECT_EQ(lotesEntrada(), 1);
    EXPECT_NE(j.ThreadLeitura, nullptr) << "the line goes on";
    settings.remove(QStringLiteral("database/busy_limit_s"));
}

// ---- Aplipack: the station connects to the controller, which sends one message per box.

class Aplipack : public Esteira
{
protected:
    TF_ProducaoAutomatizada& iniciar()
    {
        EXPECT_TRUE(controlador.start({ "--tcp", "0" }));
        exec(QStringLiteral("update kavro_pcp.linha_producao set host_automatizacao = '127.0.0.1', "
                            "port_automatizacao = %1 where id_linha_producao = 2")
                 .arg(controlador.tcpPort()));
        TF_ProducaoAutomatizada& j
            = iniciarLinha(2, QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack..."));
        EXPECT_EQ(aguardarLinhas(controlador, QStringLiteral("CONNECTED"), 1).size(), 1);
        return j;
    }

    SimProcess controlador { QStringLiteral("sim_aplipack") };
};

TEST_P(Aplipack, BuildsTheReadingFromTheMessageAndRejectsWhatItCannotRead)
{
    TF_ProducaoAutomatizada& j = iniciar();
    struct Passo {
        QString comando;
        QString mensagem; // empty: the message is not taken
        QString stringPlc;
    };
    const Passo passos[] = {
        // 12.34 kg in positions 21 to 25; product, pre-label, marks and pieces in the box layout.
        { "box 2000001 101 5 12.34", kGerado, codigo("1000200001").left(19) + "R1005%12340g" },
        { "noread", ERROR_0023, {} },
        { "noread", {}, {} },
        { "box 2999999 101 5 12.34", ERROR_0004, {} },
        { "box 0 101 5 12.34", ERROR_0001, {} },
        // Cut short: once the controller stays quiet, it is a message that cannot be a box.
        { "send 012000005;000101005", ERROR_0019 + ": 012000005;000101005", {} },
        { "box 2000005 101 5 9.8", kGerado, codigo("1000200005").left(19) + "R1005%9800g" },
    };
    int esperados = 0;
    for (const Passo& p : passos) {
        SCOPED_TRACE(p.comando.toStdString());
        const QString verbo = p.comando.section(' ', 0, 0);
        ASSERT_EQ(controlador.command(p.comando), QStringLiteral("OK ") + verbo);
        // Messages are taken in order: one not taken shows as the next one's record coming next.
        if (p.mensagem.isEmpty())
            continue;
        const auto r = aguardarRegistro(++esperados, 10000);
        ASSERT_TRUE(r);
        EXPECT_EQ(registros(), esperados);
        EXPECT_EQ(r->mensagem, p.mensagem);
        EXPECT_EQ(r->stringPlc, p.stringPlc);
        EXPECT_EQ(r->idLinha.toDouble(), 2);
        EXPECT_EQ(r->idLoteEntrada.isNull(), p.mensagem != kGerado);
    }
    EXPECT_EQ(lotesEntrada(), 2);
    EXPECT_EQ(aguardarTrabalhos(impressora, 2).size(), 2); // the station's printer, on any line
    EXPECT_TRUE(linhas(controlador, QStringLiteral("RECV ")).isEmpty());
    EXPECT_NE(j.ThreadLeitura, nullptr);
}

// A controller that goes away and comes back on its port: the box sent before the drop is recorded,
// the drop is one record and one state in the window, and the next box is taken once it is back.
TEST_P(Aplipack, AControllerThatDropsAndComesBackLosesNoBox)
{
    TF_ProducaoAutomatizada& j = iniciar();
    const quint16 porta = controlador.tcpPort();
    ASSERT_EQ(controlador.command(QStringLiteral("box 2000001 101 5 12.34")), QStringLiteral("OK box"));
    const auto primeira = aguardarRegistro(1, 10000);
    ASSERT_TRUE(primeira);
    EXPECT_EQ(primeira->mensagem, kGerado);

    controlador.stop();
    const auto perdida = aguardarRegistro(2, 10000);
    ASSERT_TRUE(perdida);
    EXPECT_TRUE(perdida->mensagem.startsWith(ERROR_9999 + " - Sem conexão com o controlador Aplipack"))
        << perdida->mensagem.toStdString();
    EXPECT_TRUE(aguardarProgresso(j, QStringLiteral("Controlador Aplipack sem resposta - reconectando...")));

    SimProcess devolta { QStringLiteral("sim_aplipack") };
    ASSERT_TRUE(devolta.start({ "--tcp", QString::number(porta) }));
    EXPECT_EQ(aguardarLinhas(devolta, QStringLiteral("CONNECTED"), 1).size(), 1);
    EXPECT_TRUE(
        aguardarProgresso(j, QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack...")));
    ASSERT_EQ(devolta.command(QStringLiteral("box 2000002 101 5 11.00")), QStringLiteral("OK box"));
    const auto segunda = aguardarRegistro(3, 10000);
    ASSERT_TRUE(segunda);
    EXPECT_EQ(segunda->mensagem, kGerado);
    EXPECT_EQ(registros(), 3) << "the failed attempts while it was away are not records";
    EXPECT_EQ(lotesEntrada(), 2);
}

// A controller that is not there when the station starts: the operator is warned, the station
// waits for it (one record) and takes its boxes once it comes.
TEST_P(Aplipack, AControllerMissingAtStartIsAwaited)
{
    quint16 porta = 0;
    {
        SimProcess sonda { QStringLiteral("sim_aplipack") };
        ASSERT_TRUE(sonda.start({ "--tcp", "0" }));
        porta = sonda.tcpPort(); // a free port, free again once it ends
    }
    exec(QStringLiteral("update kavro_pcp.linha_producao set host_automatizacao = '127.0.0.1', "
                        "port_automatizacao = %1 where id_linha_producao = 2")
             .arg(porta));
    TF_ProducaoAutomatizada& j = abrirJanela();
    ASSERT_TRUE(j.selecionaLinhaPorId(2));
    j.btnInicio->click();
    ASSERT_NE(j.ThreadLeitura, nullptr);
    EXPECT_EQ(ui_->texts(),
        QStringList { QStringLiteral("Porta de Comunicação parametrizada \"127.0.0.1:%1\" não existe ou está "
                                     "indisponível.")
                          .arg(porta) });
    const auto perdida = aguardarRegistro(1, 10000);
    ASSERT_TRUE(perdida);
    EXPECT_TRUE(perdida->mensagem.startsWith(ERROR_9999)) << perdida->mensagem.toStdString();
    EXPECT_TRUE(aguardarProgresso(j, QStringLiteral("Controlador Aplipack sem resposta - reconectando...")));

    ASSERT_TRUE(controlador.start({ "--tcp", QString::number(porta) }));
    EXPECT_EQ(aguardarLinhas(controlador, QStringLiteral("CONNECTED"), 1).size(), 1);
    ASSERT_EQ(controlador.command(QStringLiteral("box 2000001 101 5 12.34")), QStringLiteral("OK box"));
    const auto caixa = aguardarRegistro(2, 10000);
    ASSERT_TRUE(caixa);
    EXPECT_EQ(caixa->mensagem, kGerado);
}

// ---- Both: a stop while the controller is silent.

struct LinhaControlador {
    double id;
    const char* aguardando;
};

class PararEsteira : public Esteira
{
};

TEST_P(PararEsteira, AStopWhileWaitingForTheControllerEndsTheThreadWithoutARecord)
{
    SimProcess aplipack { QStringLiteral("sim_aplipack") };
    ASSERT_TRUE(aplipack.start({ "--tcp", "0" }));
    exec(QStringLiteral(
        "update kavro_pcp.linha_producao set port_automatizacao = %1 where id_linha_producao = 2")
             .arg(aplipack.tcpPort()));
    exec(QStringLiteral(
        "update kavro_pcp.linha_producao set port_automatizacao = 0 where id_linha_producao = 3"));
    const LinhaControlador linhas[] = {
        { 2, "ERP Disponível - Aguardando Retorno Server Aplipack..." },
        { 3, "ERP Disponível - Aguardando..." },
    };
    for (const LinhaControlador& l : linhas) {
        SCOPED_TRACE(l.id);
        TF_ProducaoAutomatizada& j = iniciarLinha(l.id, QString::fromUtf8(l.aguardando));
        j.btnInicio->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return j.ThreadLeitura == nullptr; }, 5000));
        EXPECT_EQ(j.edtprogresso->text(), QStringLiteral("Parado"));
        fecharJanela();
    }
    EXPECT_EQ(registros(), 0);
    EXPECT_TRUE(ui_->texts().isEmpty()) << ui_->texts().join('\n').toStdString();
}

const auto kBackends = ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres);
INSTANTIATE_TEST_SUITE_P(Backends, Torfresma, kBackends, testsupport::backendName);
INSTANTIATE_TEST_SUITE_P(Backends, Aplipack, kBackends, testsupport::backendName);
INSTANTIATE_TEST_SUITE_P(Backends, PararEsteira, kBackends, testsupport::backendName);
} // namespace
