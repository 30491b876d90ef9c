// estacao as a service (--headless) and with its window: runs the line, logs its records, ends
// cleanly on SIGTERM after the box in progress.
#include "platform/db/Connection.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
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

class EstacaoProcesso : public ::testing::TestWithParam<bool>
{
};

TEST_P(EstacaoProcesso, RunsTheLineLogsRecordsAndStopsOnSigterm)
{
    const bool headless = GetParam();
    const QString banco = testsupport::createDataFolder() + "/demo";
    QProcess ferramenta;
    ferramenta.start(programa("kavro_schema"), { "--create", banco, "--demo" });
    ASSERT_TRUE(ferramenta.waitForFinished(120000));
    ASSERT_EQ(ferramenta.exitCode(), 0) << ferramenta.readAllStandardError().toStdString();
    {
        auto conn = platform::db::Connection::open(banco);
        conn->execute("update kavro_pcp.linha_producao set imprime_etiqueta_erro = 0, timeout_pesagem = 150");
    }

    SimProcess leitor(QStringLiteral("sim_reader"));
    SimProcess balanca(QStringLiteral("sim_scale"));
    ASSERT_TRUE(leitor.start({ "--control", "0" }));
    ASSERT_TRUE(balanca.start({ "--pty", "--control", "0", "--interval", "20" }));
    QTemporaryDir pasta;
    const QString ini = pasta.filePath("estacao.ini");
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue("serial/COM2", leitor.ptyPath());
        s.setValue("serial/COM3", balanca.ptyPath());
        s.setValue("station/label_pause_ms", 0);
    }

    QProcess estacao;
    estacao.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert("ClientName", "ESTACAODEMO");
    estacao.setProcessEnvironment(ambiente);
    QStringList argumentos { "--db", banco, "--config", ini, "--line", "1", "--start" };
    if (headless)
        argumentos << "--headless";
    estacao.start(programa("estacao"), argumentos);
    QString saida;
    ASSERT_TRUE(aguardarSaida(estacao, saida, "ERP Disponível - Aguardando...")) << saida.toStdString();

    ASSERT_EQ(leitor.command("code 0000001011000199999110050"), "OK code");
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

INSTANTIATE_TEST_SUITE_P(Modos, EstacaoProcesso, ::testing::Values(true, false),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Headless" : "Janela"; });
} // namespace
