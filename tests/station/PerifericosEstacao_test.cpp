// The reading thread's set-up of a line's endpoints, as the station window starts it: the aborts
// that leave the station stopped, the default scale picked by its port's rank, the scale routine,
// and "TODAS" taking the first conveyor line's address.
#include "devices/U_RotinaBalanca.h"
#include "platform/SerialPort.h"
#include "station/TLigacaoLeitorBalanca.h"
#include "tests/station/EstacaoTeste.h"

#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>

namespace
{
using Janela = TF_ProducaoAutomatizada;

class PerifericosEstacao : public EstacaoTeste
{
protected:
    Janela& iniciar(double linha)
    {
        Janela& j = abrirJanela();
        EXPECT_TRUE(j.selecionaLinhaPorId(linha));
        j.btnInicio->click();
        return j;
    }
};

TEST_P(PerifericosEstacao, AbortsWarnOnceAndLeaveTheStationStopped)
{
    const std::pair<const char*, const char*> casos[] = {
        { "update kavro_pcp.parametro_balanca set terminal_sem_porta_serial = 1",
            "ATENÇÃO! Terminal sem porta serial configurada. Por favor verifique." },
        // no peripheral record for this station's name: refused before any port is set up
        { "update kavro_pcp.parametro_balanca set estacao = 'OUTRA'",
            "ATENÇÃO! Não existe parametrização de periféricos para a estação \"%1\". Por favor verifique." },
    };
    for (const auto& [mudanca, aviso] : casos) {
        SCOPED_TRACE(mudanca);
        exec(QString::fromUtf8(mudanca));
        Janela& j = iniciar(1);
        EXPECT_EQ(j.ThreadLeitura, nullptr);
        EXPECT_EQ(j.btnInicio->text(), "Iniciar");
        EXPECT_EQ(ui_->texts(), QStringList { QString::fromUtf8(aviso).arg(j.edtestacao->text()) });
        ui_->clear();
        fecharJanela();
        exec("update kavro_pcp.parametro_balanca set terminal_sem_porta_serial = 0, estacao = 'ESTACAODEMO'");
    }
    // Nothing was left open by an aborted start: the next start takes the reader and the scale.
    Janela& j = iniciar(1);
    ASSERT_NE(j.ThreadLeitura, nullptr) << ui_->texts().join('\n').toStdString();
    EXPECT_TRUE(ui_->texts().isEmpty()) << ui_->texts().join('\n').toStdString();
}

// Two scales on COM3 and COM5, the default on COM5: one port object per port, and the default
// scale's frames arrive through the second one.
TEST_P(PerifericosEstacao, TheDefaultScaleIsThePortAtItsIndice)
{
    Pty segunda;
    platform::Settings::instance().setValue("serial/COM5", segunda.slavePath());
    exec("update kavro_pcp.parametro_balanca_item set padrao = 0, porta = 'COM3'");
    exec("insert into kavro_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, "
         "id_balanca, padrao, comunicacao, detectar_porta_serial, protocolo_captura_peso, porta) "
         "values (2, 1, 1, 1, 'S', 0, 0, 'COM5')");
    Janela& j = iniciar(1);
    ASSERT_NE(j.ThreadLeitura, nullptr) << ui_->texts().join('\n').toStdString();
    auto* ligacao = dynamic_cast<TLigacaoLeitorBalanca*>(&j.ThreadLeitura->ligacao());
    ASSERT_NE(ligacao, nullptr);
    TLigacaoLeitorBalanca& t = *ligacao;
    ASSERT_EQ(t.FListaDeBalanca->size(), 2);
    EXPECT_EQ(t.ComPortBalanca.data(), t.FListaDeBalanca->at(1).data());
    EXPECT_EQ(t.ComPortBalanca->port(), "COM5");
    EXPECT_TRUE(t.ComPortBalanca->connected());
    EXPECT_EQ(t.parametroPeriferico.id_parametro_balanca_item.toDouble(), 2);

    // The scale sends its frame again and again, as a scale does: the reading thread, waiting for a
    // code, drops what the scale sent while it waited, so one frame may be gone before it is looked at.
    t.vRetornoComPortBalanca.set(QString());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            segunda.write("\x02S 012345\x03");
            return t.vRetornoComPortBalanca.get() == "S 012345";
        },
        5000))
        << t.vRetornoComPortBalanca.get().toStdString();
    platform::Settings::instance().remove("serial/COM5");
}

// Only the generic routine "G" takes the station's frame layout; any other leaves the parser at 0.
TEST_P(PerifericosEstacao, OnlyTheGenericScaleRoutineSetsTheFrameLayout)
{
    struct Caso {
        const char* rotina;
        int inicioPeso, tamanhoPeso, decimais, posicaoEstab;
    };
    for (const Caso& c : { Caso { "G", 3, 6, 3, 1 }, Caso { "T", 0, 0, 0, 0 }, Caso { "", 0, 0, 0, 0 } }) {
        SCOPED_TRACE(c.rotina);
        exec(QStringLiteral("update kavro_pcp.balanca set rotina = '%1'").arg(QLatin1String(c.rotina)));
        Janela& j = iniciar(1);
        ASSERT_NE(j.ThreadLeitura, nullptr) << ui_->texts().join('\n').toStdString();
        auto* ligacao = dynamic_cast<TLigacaoLeitorBalanca*>(&j.ThreadLeitura->ligacao());
        ASSERT_NE(ligacao, nullptr);
        const TBalanca& b = *ligacao->objBalanca;
        EXPECT_EQ(b.PosicaoInicioPeso, c.inicioPeso);
        EXPECT_EQ(b.TamanhoPeso, c.tamanhoPeso);
        EXPECT_EQ(b.CasasDecimaisPeso, c.decimais);
        EXPECT_EQ(b.PosicaoCaracterEstabilizacao, c.posicaoEstab);
        fecharJanela();
    }
}

// "TODAS" on a station whose user drives conveyor lines: the Aplipack line's server is called at
// its own address; without one, the station listens on the Torfresma line's port.
TEST_P(PerifericosEstacao, TodasTakesTheConveyorLinesHostAndPort)
{
    QTcpServer aplipack;
    ASSERT_TRUE(aplipack.listen(QHostAddress::LocalHost));
    exec(QStringLiteral("update kavro_pcp.linha_producao set host_automatizacao = '127.0.0.1', "
                        "port_automatizacao = %1 where id_linha_producao = 2")
             .arg(aplipack.serverPort()));
    iniciar(0);
    ASSERT_NE(janela_->ThreadLeitura, nullptr) << ui_->texts().join('\n').toStdString();
    EXPECT_EQ(janela_->ThreadLeitura->vEsteira, "Aplipack");
    EXPECT_TRUE(QTest::qWaitFor([&] { return aplipack.hasPendingConnections(); }, 5000));
    fecharJanela();

    quint16 porta = 0;
    {
        QTcpServer livre; // a port nobody listens on now
        ASSERT_TRUE(livre.listen(QHostAddress::LocalHost));
        porta = livre.serverPort();
    }
    exec("delete from kavro_pcp.usuario_linha_producao where id_linha_producao = 2");
    exec(QStringLiteral(
        "update kavro_pcp.linha_producao set port_automatizacao = %1 where id_linha_producao = 3")
             .arg(porta));
    iniciar(0);
    ASSERT_NE(janela_->ThreadLeitura, nullptr) << ui_->texts().join('\n').toStdString();
    EXPECT_EQ(janela_->ThreadLeitura->vEsteira, "Torfresma");
    QTcpSocket controlador;
    controlador.connectToHost(QHostAddress::LocalHost, porta);
    EXPECT_TRUE(QTest::qWaitFor([&] { return controlador.state() == QAbstractSocket::ConnectedState; }, 5000))
        << controlador.errorString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, PerifericosEstacao,
    testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres), testsupport::backendName);

} // namespace
