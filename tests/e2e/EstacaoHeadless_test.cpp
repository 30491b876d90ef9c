// estacao as a service (--headless) and with its window: runs the line, logs its records, ends
// cleanly on SIGTERM after the box in progress.
#include "platform/db/Connection.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace
{
QString programa(const QString& nome)
{
    return QCoreApplication::applicationDirPath() + "/" + nome;
}

// Reads the service's output until a line contains the text.
bool aguardarSaida(QProcess& p, QString& saida, const QString& texto, int ms = 15000)
{
    return QTest::qWaitFor(
        [&] {
            saida += QString::fromUtf8(p.readAll());
            return saida.contains(texto);
        },
        ms);
}

// The service ended by itself with the failure status a service manager restarts, and said so.
void aguardarFimPorFalha(QProcess& estacao, QString& saida)
{
    ASSERT_TRUE(estacao.waitForFinished(20000)) << saida.toStdString();
    saida += QString::fromUtf8(estacao.readAll());
    EXPECT_EQ(estacao.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(estacao.exitCode(), 3) << saida.toStdString();
    EXPECT_TRUE(saida.contains("Estação encerrada por falha")) << saida.toStdString();
}

// The demo plant in a data folder, the reader and scale simulators, and the station's settings.
class EstacaoDemo
{
public:
    void preparar()
    {
        banco_ = testsupport::createDataFolder() + "/demo";
        QProcess ferramenta;
        ferramenta.start(programa("kavro_schema"), { "--create", banco_, "--demo" });
        ASSERT_TRUE(ferramenta.waitForFinished(120000));
        ASSERT_EQ(ferramenta.exitCode(), 0) << ferramenta.readAllStandardError().toStdString();
        executar("update kavro_pcp.linha_producao set imprime_etiqueta_erro = 0, timeout_pesagem = 150");
        ASSERT_TRUE(leitor.start({ "--control", "0" }));
        ASSERT_TRUE(balanca.start({ "--pty", "--control", "0", "--interval", "20" }));
        ini_ = pasta_.filePath("estacao.ini");
        QSettings s(ini_, QSettings::IniFormat);
        s.setValue("serial/COM2", leitor.ptyPath());
        s.setValue("serial/COM3", balanca.ptyPath());
        s.setValue("station/label_pause_ms", 0);
    }

    void executar(const QString& sql) { platform::db::Connection::open(banco_)->execute(sql); }
    int registros()
    {
        const auto r = platform::db::Connection::open(banco_)->execute(
            QStringLiteral("select count(*) from kavro_pcp.producao_automatica"));
        return r.rows.isEmpty() ? 0 : r.rows.first().first().toInt();
    }

    // The line started (line 1 unless told); returns once the station shows `estado`.
    void iniciar(QProcess& estacao, QString& saida, bool headless, int linha = 1,
        const QString& estado = QStringLiteral("ERP Disponível - Aguardando..."))
    {
        estacao.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert("ClientName", "ESTACAODEMO");
        estacao.setProcessEnvironment(ambiente);
        QStringList argumentos { "--db", banco_, "--config", ini_, "--line", QString::number(linha), "--start" };
        if (headless)
            argumentos << "--headless";
        estacao.start(programa("estacao"), argumentos);
        ASSERT_TRUE(aguardarSaida(estacao, saida, estado)) << saida.toStdString();
    }

    SimProcess leitor { QStringLiteral("sim_reader") };
    SimProcess balanca { QStringLiteral("sim_scale") };

private:
    QString banco_;
    QTemporaryDir pasta_;
    QString ini_;
};

class EstacaoProcesso : public ::testing::TestWithParam<bool>
{
protected:
    EstacaoDemo demo;
};

TEST_P(EstacaoProcesso, RunsTheLineLogsRecordsAndStopsOnSigterm)
{
    const bool headless = GetParam();
    ASSERT_NO_FATAL_FAILURE(demo.preparar());
    QProcess estacao;
    QString saida;
    ASSERT_NO_FATAL_FAILURE(demo.iniciar(estacao, saida, headless));

    ASSERT_EQ(demo.leitor.command("code 0000001011000199999110050"), "OK code");
    if (headless) {
        // The grid's line follows the error path's own log line.
        ASSERT_TRUE(aguardarSaida(estacao, saida, "Registro 1 linha 1")) << saida.toStdString();
        EXPECT_TRUE(saida.contains("ERROR_0004")) << saida.toStdString();
    } else {
        ASSERT_TRUE(aguardarSaida(estacao, saida, "ERROR_0004")) << saida.toStdString();
    }

    ::kill(pid_t(estacao.processId()), SIGTERM);
    ASSERT_TRUE(estacao.waitForFinished(15000)) << saida.toStdString();
    saida += QString::fromUtf8(estacao.readAll());
    EXPECT_EQ(estacao.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(estacao.exitCode(), 0) << saida.toStdString();
    EXPECT_TRUE(saida.contains("Parado")) << saida.toStdString();
}

// A record the database cannot take does not stop the service: the reading is answered, its record
// kept until the database takes it, and the line goes on.
TEST(EstacaoServico, ARecordTheDatabaseCannotTakeIsKeptAndTheLineGoesOn)
{
    EstacaoDemo demo;
    ASSERT_NO_FATAL_FAILURE(demo.preparar());
    QProcess estacao;
    QString saida;
    ASSERT_NO_FATAL_FAILURE(demo.iniciar(estacao, saida, true));
    demo.executar("alter table kavro_pcp.producao_automatica rename to producao_automatica_fora");
    ASSERT_EQ(demo.leitor.command("code 0000001011000199999110050"), "OK code");
    EXPECT_FALSE(estacao.waitForFinished(3000)) << saida.toStdString();
    demo.executar("alter table kavro_pcp.producao_automatica_fora rename to producao_automatica");
    ASSERT_EQ(demo.leitor.command("code 0000001011000199998110050"), "OK code");
    EXPECT_TRUE(QTest::qWaitFor([&] { return demo.registros() == 2; }, 15000)) << saida.toStdString();
    EXPECT_EQ(estacao.state(), QProcess::Running);
    ::kill(pid_t(estacao.processId()), SIGTERM);
    ASSERT_TRUE(estacao.waitForFinished(15000));
    EXPECT_EQ(estacao.exitCode(), 0);
}

// An OPC line whose server is not there: the set-up fails on the reading thread, and the service
// ends with a failure status instead of idling as if all were well.
TEST(EstacaoServico, AnOpcLineWithoutItsServerEndsTheProcessWithAFailureStatus)
{
    EstacaoDemo demo;
    ASSERT_NO_FATAL_FAILURE(demo.preparar());
    QTcpServer livre;
    ASSERT_TRUE(livre.listen(QHostAddress::LocalHost, 0));
    const quint16 porta = livre.serverPort();
    livre.close();
    demo.executar(
        QStringLiteral("update kavro_pcp.parametro_balanca set plc_tag_server = 'opc.tcp://127.0.0.1:%1'").arg(porta));
    QProcess estacao;
    QString saida;
    ASSERT_NO_FATAL_FAILURE(demo.iniciar(estacao, saida, true, 4, "Servidor OPC - conectando..."));
    ASSERT_NO_FATAL_FAILURE(aguardarFimPorFalha(estacao, saida));
    EXPECT_TRUE(saida.contains("ERROR_9995")) << saida.toStdString();
}

// A second station started on a line that another one runs: it opens nothing of the line, says why
// and ends with a failure status; the first goes on with its line.
TEST(EstacaoServico, ASecondStationOnTheSameLineIsRefusedWithAFailureStatus)
{
    EstacaoDemo demo;
    ASSERT_NO_FATAL_FAILURE(demo.preparar());
    QProcess primeira;
    QString saida;
    ASSERT_NO_FATAL_FAILURE(demo.iniciar(primeira, saida, true));
    const QString emUso = QStringLiteral("Diário de leituras da linha 1 em uso por outro processo (pid %1)")
                              .arg(primeira.processId());
    QProcess segunda;
    QString saidaSegunda;
    ASSERT_NO_FATAL_FAILURE(demo.iniciar(segunda, saidaSegunda, true, 1, emUso));
    ASSERT_NO_FATAL_FAILURE(aguardarFimPorFalha(segunda, saidaSegunda));
    EXPECT_TRUE(saidaSegunda.contains("estacao: " + emUso)) << saidaSegunda.toStdString();

    ASSERT_EQ(demo.leitor.command("code 0000001011000199999110050"), "OK code");
    ASSERT_TRUE(aguardarSaida(primeira, saida, "Registro 1 linha 1")) << saida.toStdString();
    ::kill(pid_t(primeira.processId()), SIGTERM);
    ASSERT_TRUE(primeira.waitForFinished(15000)) << saida.toStdString();
    EXPECT_EQ(primeira.exitCode(), 0) << saida.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modos, EstacaoProcesso, ::testing::Values(true, false),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Headless" : "Janela"; });
} // namespace
