// A station started while its PostgreSQL server is away waits for it, says why, and works its line
// once the server is there; a fault that waiting does not mend still ends the start at once.
#include "tests/support/SimProcess.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <csignal>
#include <gtest/gtest.h>

namespace
{
QString programa(const QString& nome)
{
    return QCoreApplication::applicationDirPath() + "/" + nome;
}

// The server's socket as seen through a folder of its own: no socket there is a server that is
// down (libpq finds nothing to connect to, as after pg_ctl stop); a link to the real socket is the
// server started.
class ServidorAusente
{
public:
    explicit ServidorAusente(const QString& uri)
    {
        QUrl url(uri);
        QUrlQuery consulta(url);
        const QString porta = consulta.queryItemValue("port");
        socket_ = consulta.queryItemValue("host") + "/.s.PGSQL." + porta;
        link_ = pasta_.filePath(".s.PGSQL." + porta);
        consulta.removeQueryItem("host");
        consulta.addQueryItem("host", pasta_.path());
        url.setQuery(consulta);
        uri_ = url.toString();
    }
    QString uri() const { return uri_; }
    bool iniciar() const { return QFile::link(socket_, link_); }

private:
    QTemporaryDir pasta_;
    QString socket_;
    QString link_;
    QString uri_;
};

bool aguardarSaida(QProcess& p, QString& saida, const QString& texto, int ms = 20000)
{
    return QTest::qWaitFor(
        [&] {
            saida += QString::fromUtf8(p.readAll());
            return saida.contains(texto);
        },
        ms);
}

class EsperaBanco : public ::testing::TestWithParam<bool>
{
};

TEST_P(EsperaBanco, AStationStartedWhileItsServerIsDownWaitsAndThenWorksItsLine)
{
    const QString banco = testsupport::createPgDatabase();
    QProcess ferramenta;
    ferramenta.start(programa("kavro_schema"), { "--create", banco, "--demo" });
    ASSERT_TRUE(ferramenta.waitForFinished(120000));
    ASSERT_EQ(ferramenta.exitCode(), 0) << ferramenta.readAllStandardError().toStdString();
    platform::db::Connection::open(banco)->execute(
        "update kavro_pcp.linha_producao set imprime_etiqueta_erro = 0, timeout_pesagem = 150");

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

    const ServidorAusente servidor(banco);
    QProcess estacao;
    estacao.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert("ClientName", "ESTACAODEMO");
    estacao.setProcessEnvironment(ambiente);
    QStringList argumentos { "--db", servidor.uri(), "--config", ini, "--line", "1", "--start" };
    if (GetParam())
        argumentos << "--headless";
    estacao.start(programa("estacao"), argumentos);
    QString saida;
    // Tried again after a pause: still running, not exited.
    ASSERT_TRUE(aguardarSaida(estacao, saida, "Banco de dados indisponível - aguardando (tentativa 2;"))
        << saida.toStdString();
    EXPECT_EQ(estacao.state(), QProcess::Running);
    EXPECT_TRUE(saida.contains("a próxima em 2 s")) << saida.toStdString();

    ASSERT_TRUE(servidor.iniciar());
    ASSERT_TRUE(aguardarSaida(estacao, saida, "ERP Disponível - Aguardando...")) << saida.toStdString();
    ASSERT_EQ(leitor.command("code 0000001011000199999110050"), "OK code");
    ASSERT_TRUE(aguardarSaida(estacao, saida, "ERROR_0004")) << saida.toStdString();
    const auto registros = platform::db::Connection::open(banco)->execute(
        "select count(*) from kavro_pcp.producao_automatica");
    EXPECT_EQ(registros.rows.value(0).value(0).toInt(), 1);

    ::kill(pid_t(estacao.processId()), SIGTERM);
    ASSERT_TRUE(estacao.waitForFinished(15000)) << saida.toStdString();
    EXPECT_EQ(estacao.exitCode(), 0) << saida.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modos, EsperaBanco, ::testing::Values(true, false),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Headless" : "Janela"; });

// A data folder that is not there does not come by waiting: the start fails at once.
TEST(EsperaBancoErro, AFaultThatWaitingDoesNotMendEndsTheStartAtOnce)
{
    QTemporaryDir pasta;
    QProcess estacao;
    estacao.setProcessChannelMode(QProcess::MergedChannels);
    estacao.start(programa("estacao"), { "--headless", "--db", pasta.filePath("nenhuma") });
    ASSERT_TRUE(estacao.waitForFinished(15000));
    const QString saida = QString::fromUtf8(estacao.readAll());
    EXPECT_EQ(estacao.exitCode(), 1) << saida.toStdString();
    EXPECT_FALSE(saida.contains("aguardando")) << saida.toStdString();
}
} // namespace
