// The reader-and-scale station end to end: the window and its reading thread against the reader
// and scale simulators on pseudo-terminals, on both backends.
#include "dialogs/U_MensagemPadrao.h"
#include "platform/Format.h"
#include "platform/WidgetUiService.h"
#include "data/ErrosEstacao.h"
#include "station/TLigacaoLeitorBalanca.h"
#include "tests/e2e/EstacaoSimuladores.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTcpServer>

namespace
{
using namespace errosestacao;
using e2e::codigo;

class LeitorBalanca : public e2e::EstacaoSimuladores
{
protected:
    void SetUp() override
    {
        EstacaoSimuladores::SetUp();
        // An inactive reader line with one pre-label.
        exec("insert into kavro_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa, "
             "utiliza_esteira_automatizada, timeout_pesagem) values (5, 1, 'LINHA 05 - PARADA', 0, 1, 150)");
        exec("insert into kavro_pcp.usuario_linha_producao (usuario, id_linha_producao) "
             "select upper(db_user()), 5 from kavro_pcp.linha_producao where id_linha_producao = 1");
        exec("insert into kavro_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, "
             "amostra) "
             "values (1000500001, 5, 1, 'N')");
    }
};

TEST_P(LeitorBalanca, EveryRejectedBoxGivesOneRecordAndTheStationKeepsRunning)
{
    struct Caso {
        QString lido;
        QString mensagem;
        QString stringPlc;
        QVariant idLinha;
    };
    const QString zeros = QString(29, '0') + 'g';
    const QString curto = codigo("1000100001").left(24);
    const QString longo = codigo("1000100001") + "7";
    const Caso casos[] = {
        { curto, ERROR_0019 + ": " + curto, zeros, 1 },
        { longo, ERROR_0019 + ": " + longo, zeros, 1 },
        { codigo("0000000000"), ERROR_0001, codigo("0000000000"), 1 },
        { codigo("10001X0001"), ERROR_0001, codigo("10001X0001"), 1 },
        { codigo("1000199999"), ERROR_0004, codigo("1000199999"), 1 },
        // The pre-label's own line decides, not the selected one.
        { codigo("1000500001"), ERROR_0014, codigo("1000500001"), 5 },
    };
    TF_ProducaoAutomatizada& j = iniciar();
    int esperados = registros();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.lido.toStdString());
        ler(c.lido);
        const auto r = aguardarRegistro(++esperados);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->mensagem, c.mensagem);
        EXPECT_EQ(r->stringPlc, c.stringPlc);
        EXPECT_EQ(r->idLinha.toDouble(), c.idLinha.toDouble());
        EXPECT_TRUE(r->idPreEtiqueta.isNull());
        // A code read before the next cycle starts is dropped, as designed.
        ASSERT_TRUE(aguardarProximoCiclo(j));
    }
    EXPECT_TRUE(aguardarProgresso(j, "ERP Disponível - Aguardando..."));
    QTest::qWait(300);
    EXPECT_EQ(registros(), esperados) << "one record per box";
    EXPECT_EQ(j.btnInicio->text(), "Parar");
    EXPECT_NE(j.ThreadLeitura, nullptr);

    // The grid shows the selected line's records, newest first, in the error colour.
    EXPECT_TRUE(QTest::qWaitFor([&] { return j.cxGrid1DBTableView1->rowCount() == esperados - 1; }, 3000));
    const QModelIndex primeira = j.cxGrid1DBTableView1->index(0, 10);
    EXPECT_EQ(primeira.data().toString(), ERROR_0004);
    EXPECT_EQ(primeira.data(Qt::BackgroundRole).value<QColor>(), TF_ProducaoAutomatizada::kCorErroGeral);
    const QString pasta = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(pasta);
    EXPECT_TRUE(j.grab().save(pasta + "/estacao-rodando.png"));
    EXPECT_TRUE(ui_->texts().isEmpty()) << ui_->texts().join('\n').toStdString();
}

TEST_P(LeitorBalanca, ACodeFramedByControlCharactersIsReadAsItsTwentyFiveCharacters)
{
    iniciar();
    const int antes = registros();
    ASSERT_EQ(leitor.command("raw \\x02\\r" + codigo("1000199999") + "\\n\\x03"), "OK raw");
    const auto r = aguardarRegistro(antes + 1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->mensagem, ERROR_0004);
    EXPECT_EQ(r->stringPlc, codigo("1000199999"));
}

TEST_P(LeitorBalanca, ASilentScaleGivesNoWeightAfterTheWholeWeighingWindow)
{
    exec("update kavro_pcp.linha_producao set timeout_pesagem = 400 where id_linha_producao = 1");
    ASSERT_EQ(balanca.command("pause"), "OK pause");
    TF_ProducaoAutomatizada& j = iniciar();
    QTest::qWait(100); // frames sent before the pause are gone
    const int antes = registros();
    const quint64 despertaresAntes = j.ThreadLeitura->despertares();
    QElapsedTimer relogio;
    relogio.start();
    ler(codigo("1000100001"));
    const auto r = aguardarRegistro(antes + 1);
    ASSERT_TRUE(r);
    EXPECT_GE(relogio.elapsed(), 400) << "the weighing never ends before timeout_pesagem";
    EXPECT_EQ(r->mensagem, ERROR_0002);
    EXPECT_EQ(r->stringPlc, codigo("1000100001"));
    EXPECT_EQ(r->idLinha.toDouble(), 1);
    // Waiting for the code, one weighing with no scale text, waiting again: a handful of wake-ups.
    EXPECT_LE(j.ThreadLeitura->despertares() - despertaresAntes, 6u);
}

TEST_P(LeitorBalanca, WakeUpsAreBoundedByTheWaitsNotByTheProcessor)
{
    TF_ProducaoAutomatizada& j = iniciar();
    const quint64 inicio = j.ThreadLeitura->despertares();
    QTest::qWait(2000);
    const quint64 ocioso = j.ThreadLeitura->despertares() - inicio;
    EXPECT_LE(ocioso, 4u) << "an idle station wakes about once a second";

    // A scale repeating the same frame every 200 ms during a 1.5 s weighing: one pass per frame.
    exec("update kavro_pcp.linha_producao set timeout_pesagem = 1500 where id_linha_producao = 1");
    pararEAguardar();
    balanca.stop();
    ASSERT_TRUE(balanca.start({ "--pty", "--control", "0", "--weight", "7.25", "--interval", "200" }));
    mapearPortas(leitor.ptyPath(), balanca.ptyPath());
    TF_ProducaoAutomatizada& k = iniciar();
    const quint64 antes = k.ThreadLeitura->despertares();
    ler(codigo("1000100001"));
    ASSERT_TRUE(aguardarProgresso(k, "Lendo Peso..."));
    QTest::qWait(1800);
    const quint64 pesando = k.ThreadLeitura->despertares() - antes;
    EXPECT_GE(pesando, 2u);
    EXPECT_LE(pesando, 40u) << "about two waits per frame, not a spin";
    EXPECT_EQ(dynamic_cast<TLigacaoLeitorBalanca&>(k.ThreadLeitura->ligacao()).Peso_Gravar, 7.25);
}

TEST_P(LeitorBalanca, StopWhileABoxIsWeighedFinishesTheBox)
{
    // A scale that sends nothing keeps the box in its weighing until the stop.
    exec("update kavro_pcp.linha_producao set timeout_pesagem = 3000 where id_linha_producao = 1");
    ASSERT_EQ(balanca.command("pause"), "OK pause");
    TF_ProducaoAutomatizada& j = iniciar();
    QTest::qWait(100);
    const int antes = registros();
    ler(codigo("1000100002"));
    ASSERT_TRUE(aguardarProgresso(j, "Lendo Peso..."));
    j.btnInicio->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return j.ThreadLeitura == nullptr; }, 10000));
    EXPECT_EQ(registros(), antes + 1);
    const auto r = aguardarRegistro(antes + 1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->stringPlc, codigo("1000100002"));
    EXPECT_EQ(r->mensagem, ERROR_0002);
    EXPECT_EQ(j.edtprogresso->text(), "Parado");
}

// A start that fails after the reader port was opened lets go of it, so that the next start can
// open it again.
TEST_P(LeitorBalanca, AFailedStartReleasesTheReaderForTheNextOne)
{
    // The default scale's port ranks second, but a port of an unknown kind fills no slot of the list.
    exec("insert into kavro_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, "
         "id_balanca, padrao, comunicacao, detectar_porta_serial, protocolo_captura_peso, porta) "
         "values (2, 1, 1, 0, 'X', 0, 0, 'COM1')");
    TF_ProducaoAutomatizada& j = abrirJanela();
    ASSERT_TRUE(j.selecionaLinhaPorId(1));
    EXPECT_THROW(j.btnInicioClick(), std::out_of_range);
    EXPECT_EQ(j.ThreadLeitura, nullptr);
    EXPECT_FALSE(j.emExecucao());

    exec("delete from kavro_pcp.parametro_balanca_item where id_parametro_balanca_item = 2");
    j.btnInicio->click();
    ASSERT_NE(j.ThreadLeitura, nullptr) << ui_->texts().join('\n').toStdString();
    ASSERT_TRUE(aguardarProgresso(j, "ERP Disponível - Aguardando..."));
    EXPECT_TRUE(ui_->texts().isEmpty()) << ui_->texts().join('\n').toStdString();
    const int antes = registros();
    ler(codigo("1000199999"));
    const auto r = aguardarRegistro(antes + 1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->mensagem, ERROR_0004);
}

TEST_P(LeitorBalanca, ErrorLabelsAreNumberedWithTheirRecord)
{
    exec("update kavro_pcp.linha_producao set imprime_etiqueta_erro = 1");
    testsupport::RawPrinterListener impressora;
    imprimirEm(impressora);
    TF_ProducaoAutomatizada& j = iniciar();
    const int antes = registros();
    ler(codigo("1000199999"));
    const auto primeiro = aguardarRegistro(antes + 1);
    ASSERT_TRUE(primeiro);
    ASSERT_EQ(aguardarTrabalhos(impressora, 1).size(), 1);
    // A code read while the previous box is still being finished is dropped, as designed.
    ASSERT_TRUE(aguardarProximoCiclo(j));
    ler(codigo("0000000000"));
    const auto segundo = aguardarRegistro(antes + 2);
    ASSERT_TRUE(segundo);
    const QList<QByteArray> trabalhos = aguardarTrabalhos(impressora, 2);
    ASSERT_EQ(trabalhos.size(), 2);
    const auto& f = platform::Format::instance();
    EXPECT_TRUE(trabalhos[0].contains(f.floatToStr(primeiro->id).toUtf8())) << trabalhos[0].toStdString();
    EXPECT_TRUE(trabalhos[1].contains(f.floatToStr(segundo->id).toUtf8())) << trabalhos[1].toStdString();
    QTest::qWait(300);
    EXPECT_EQ(registros(), antes + 2);
}

// A label that cannot print on a station with its window: the message stays on screen and the line
// goes on with the next box, nobody clicking.
TEST_P(LeitorBalanca, ALabelFailureInWindowModeDoesNotStopTheNextBox)
{
    QTcpServer fechada;
    ASSERT_TRUE(fechada.listen(QHostAddress::LocalHost));
    const quint16 porta = fechada.serverPort();
    fechada.close();
    exec("update kavro_pcp.linha_producao set imprime_etiqueta_erro = 1");
    exec(QStringLiteral("update kavro_pcp.parametro_balanca set porta_impressora_1 = 'tcp://127.0.0.1:%1'")
             .arg(porta));
    TF_ProducaoAutomatizada& j = iniciar();
    ui_ = nullptr;
    platform::UiService::setInstance(std::make_unique<platform::WidgetUiService>());

    const int antes = registros();
    ler(codigo("1000199999"));
    ASSERT_TRUE(aguardarRegistro(antes + 1));
    ASSERT_TRUE(aguardarProximoCiclo(j));
    ler(codigo("0000000000"));
    ASSERT_TRUE(aguardarRegistro(antes + 2)) << "the line waited for someone to close the message";
    // The second box's label has been tried once its thread has ended.
    pararEAguardar();

    QList<TF_MensagemPadrao*> abertas;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TF_MensagemPadrao*>(w); f && f->isVisible())
            abertas << f;
    ASSERT_EQ(abertas.size(), 1) << "one window for the fault however often it repeats";
    EXPECT_EQ(abertas[0]->lblMsg->text(),
        QStringLiteral("Problemas ao abrir conexão com a porta tcp://127.0.0.1:%1 da impressora !")
            .arg(porta));
    abertas[0]->btnOk->click();
}

// After a box weighed with a good frame, a scale that falls silent or sends only invalid or cut
// frames gives the next boxes no weight: never the good box's.
class PesoDeOutraCaixa : public e2e::EstacaoSimuladores
{
protected:
    void SetUp() override
    {
        EstacaoSimuladores::SetUp();
        imprimirEm(impressora);
        // The scale sends only what a test tells it to, during the box's weighing.
        ASSERT_EQ(balanca.command("pause"), "OK pause");
        exec("update kavro_pcp.linha_producao set timeout_pesagem = 700 where id_linha_producao = 1");
        // STX "S 012345" ETX reaches the parser without its STX: stability at 1, the signed weight at 3.
        exec("update kavro_pcp.parametro_balanca set posicoes_estab = 1, posicoes_peso = 3");
    }

    // One box: its code, then the frames while it is weighed; the box's record.
    std::optional<e2e::Registro> pesar(TF_ProducaoAutomatizada& j, SimProcess& escala,
        const QString& codigoCaixa, const QStringList& quadros)
    {
        const int antes = registros();
        ler(codigoCaixa);
        EXPECT_TRUE(aguardarProgresso(j, "Lendo Peso..."));
        for (const QString& q : quadros)
            EXPECT_EQ(escala.command("raw " + q), "OK raw");
        const auto r = aguardarRegistro(antes + 1, 10000);
        EXPECT_TRUE(aguardarProximoCiclo(j));
        return r;
    }

    void naoHerdaPeso(SimProcess& escala)
    {
        struct Caso {
            const char* nome;
            QStringList quadros;
        };
        const Caso casos[] = {
            { "silent", {} },
            { "invalid characters", { "\\x02S 0#@!xz\\x03" } },
            { "negative", { "\\x02S -00001\\x03", "\\x02S -00001\\x03" } },
            { "cut short", { "\\x02S\\x03" } },
        };
        TF_ProducaoAutomatizada& j = iniciar();
        int preEtiqueta = 1;
        for (const Caso& c : casos) {
            SCOPED_TRACE(c.nome);
            // Pre-labels 1, 5, 9, ... are of the product the codes name.
            const QString boa = codigo(QString::number(1000100000 + preEtiqueta));
            const auto aceita = pesar(j, escala, boa, { "\\x02S 012345\\x03" });
            ASSERT_TRUE(aceita);
            EXPECT_EQ(aceita->mensagem, "Gerado Lote Entrada");
            EXPECT_EQ(aceita->stringPlc, boa + "12345g");
            const QString seguinte = codigo(QString::number(1000100000 + preEtiqueta + 4));
            const auto semPeso = pesar(j, escala, seguinte, c.quadros);
            ASSERT_TRUE(semPeso);
            EXPECT_EQ(semPeso->mensagem, ERROR_0002);
            EXPECT_EQ(semPeso->stringPlc, seguinte);
            preEtiqueta += 8;
        }
        EXPECT_TRUE(ui_->texts().isEmpty()) << ui_->texts().join('\n').toStdString();
    }

    testsupport::RawPrinterListener impressora;
};

TEST_P(PesoDeOutraCaixa, SerialScale)
{
    naoHerdaPeso(balanca);
}

TEST_P(PesoDeOutraCaixa, NetworkScale)
{
    SimProcess rede { QStringLiteral("sim_scale") };
    ASSERT_TRUE(rede.start({ "--tcp", "0", "--control", "0", "--interval", "20" }));
    ASSERT_EQ(rede.command("pause"), "OK pause");
    // The network frame is the 8 characters after its STX, as the serial packet.
    exec(QStringLiteral("update kavro_pcp.parametro_balanca_item set comunicacao = 'I', ip = '127.0.0.1', "
                        "ip_porta = %1, tamanho_buffer = 8")
             .arg(rede.tcpPort()));
    naoHerdaPeso(rede);
}

INSTANTIATE_TEST_SUITE_P(Backends, PesoDeOutraCaixa,
    ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
    testsupport::backendName);

INSTANTIATE_TEST_SUITE_P(Backends, LeitorBalanca,
    ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
    testsupport::backendName);
} // namespace
