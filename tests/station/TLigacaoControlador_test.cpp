// The read steps of the TCP controller lines, fed by a fake endpoint: what the controller sends
// (through its real framing), a controller that stalls, a link that is lost. No processes, no
// sockets: tables of what arrives and what the read step makes of it.
#include "platform/db/Database.h"
#include "data/ErrosEstacao.h"
#include "station/TAmbienteLeitura.h"
#include "station/TEstadoCaixa.h"
#include "station/TLigacaoAplipack.h"
#include "station/TLigacaoTorfresma.h"
#include "tests/station/PadroesEscrita.h"
#include "tests/station/RegistroLinhas.h"
#include "tests/support/HostDatabase.h"
#include "tests/support/ImpressaoQString.h"

#include <QSet>
#include <gtest/gtest.h>
#include <thread>

namespace
{
using namespace errosestacao;
using namespace std::chrono_literals;

// Feeds a connection's bytes through the controller's framing, stalls (sends nothing) or fails.
class EndpointFalso : public TEndpointControlador
{
public:
    explicit EndpointFalso(platform::FrameLayout layout)
        : layout_(std::move(layout))
    {
    }
    QString abrir() override { return {}; }
    void fechar() override { }
    void responder(quint64 conexao, const QString& texto) override
    {
        respostas << QString::number(conexao) + QStringLiteral(": ") + texto;
    }

    // Each call frames its bytes with a new framer, so nothing half received carries over to the
    // next call. One call can deliver several messages, in order, all on the same connection.
    void receber(const QByteArray& bytes, quint64 conexao = 1)
    {
        platform::MessageFramer framer(layout_);
        std::vector<platform::FramedMessage> saida;
        framer.feed(bytes, saida);
        // Bytes the framer still holds at the end count as a message too. Without the flush, an
        // input it does not see as complete would not reach the queue, and the read step would
        // wait for it.
        if (auto resto = framer.flush())
            saida.push_back(*resto);
        for (const auto& m : saida)
            entregar(m, conexao);
    }
    // A loss shows in two places: the queued entry, whose text the next read step records, and the
    // state, which changes at once. The tests rely on that difference.
    void falhar()
    {
        fila.push(
            { TMensagemControlador::LigacaoPerdida, QStringLiteral("ERROR_9999 - sem controlador"), 0 });
        mudarEstado(Estado::Perdido);
    }
    void voltar()
    {
        fila.push({ TMensagemControlador::LigacaoRestabelecida, {}, 0 });
        mudarEstado(Estado::Conectado);
    }

    // Connection and text are joined as "7: 200: ...", so one list comparison checks what was
    // answered, on which connection and in which order.
    QStringList respostas;

private:
    platform::FrameLayout layout_;
};

class AmbienteFalso : public TAmbienteLeitura
{
public:
    TEstadoCaixa& caixaEmTrabalho() override { return caixa; }
    void Monitoragem(const QString& linha) override { log(linha); }
    platform::StopToken parada() const override { return parada_.get_token(); }
    // Takes the place of the database's line check: the line number the read step put into the box
    // is looked up in linhasUsaveis. A refusal has to leave its error in the box as well as return
    // false, because the tests read the error from there.
    bool abrirLinhaDaCaixa() override
    {
        if (linhasUsaveis.contains(caixa.vLinhaProducao))
            return true;
        caixa.vERRO = ERROR_0014;
        return false;
    }
    platform::db::Query& linhaDaCaixa() override { return linha_; }
    void registrarErroLinha(const QString& erro) override { registros << erro; }
    void estadoLigacaoMudou() override { ++mudancas; }
    void sincronizarJanela() override { }

    void parar() { parada_.request_stop(); }

    TEstadoCaixa caixa;
    // Lines the station may drive. The Aplipack table replaces this set before each step; an empty
    // set refuses every line.
    QSet<qint32> linhasUsaveis { 2, 3 };
    QStringList registros;
    int mudancas = 0;
    RegistroLinhas log;

private:
    platform::StopSource parada_;
    platform::db::Query linha_;
};

// Text and error are independent: a repeated "ERRO3" gives an error with no text, while garbage
// such as "#?" gives both.
struct Leitura {
    QString retorno;
    QString erro;
};

// One read step, as the reading thread's cycle runs it.
template <class Ligacao> Leitura ler(Ligacao& ligacao, AmbienteFalso& ambiente)
{
    // The box starts empty, so an error seen after the step was set by this step and not left by
    // an earlier one.
    ambiente.caixa = {};
    Leitura l;
    l.retorno = ligacao.Leitura();
    l.erro = ambiente.caixa.vERRO;
    // The text is handed back as taken even when it is empty. This comes after the error is
    // copied, so l.erro holds what Leitura itself set.
    ligacao.LeituraTomada(l.retorno);
    return l;
}

// ---- Torfresma

class LeituraTorfresma : public ::testing::Test
{
protected:
    LeituraTorfresma()
    {
        auto e = std::make_unique<EndpointFalso>(protocolotorfresma::layout);
        // The plain pointer is kept before the move gives the endpoint to the connection. It is
        // valid only while ligacao lives.
        endpoint = e.get();
        ligacao = std::make_unique<TLigacaoTorfresma>(ambiente, std::move(e), controleValor);
    }

    // ambiente and controleValor are declared before ligacao, so they are destroyed after the
    // connection that was built on them.
    AmbienteFalso ambiente;
    platform::Guarded<QString> controleValor;
    EndpointFalso* endpoint = nullptr;
    std::unique_ptr<TLigacaoTorfresma> ligacao;
};

// The steps share one connection and depend on their order. In the second, l1 arrives again ahead
// of l2 and is skipped, so a single step returns l2. At the end l1 is accepted once more, because
// other texts were taken in between.
TEST_F(LeituraTorfresma, eachMessageIsOneReadStepAndARepeatIsNotTaken)
{
    using padroes::kLeitura1;
    using padroes::kLeitura2;
    const QString l1 = QString::fromLatin1(kLeitura1);
    const QString l2 = QString::fromLatin1(kLeitura2);
    struct Passo {
        QByteArray recebido;
        QString retorno;
        QString erro;
    };
    const Passo passos[] = {
        { kLeitura1, l1, {} }, { kLeitura1 + kLeitura2, l2, {} }, // the repeat is passed over
        { "ERRO3", "ERRO3", ERROR_0026 },
        { "ERRO3", {}, ERROR_0026 }, // the same failure again: one more rejected box
        { "#?" + kLeitura1, "#?", ERROR_0019 + ": #?" }, { {}, l1, {} }, // what followed the garbage
    };
    for (const Passo& p : passos) {
        SCOPED_TRACE(p.recebido.toStdString());
        // An empty input feeds nothing: the step must then be served by what the previous one left
        // in the queue.
        if (!p.recebido.isEmpty())
            endpoint->receber(p.recebido);
        const Leitura l = ler(*ligacao, ambiente);
        EXPECT_EQ(l.retorno, p.retorno);
        EXPECT_EQ(l.erro, p.erro);
    }
    EXPECT_EQ(controleValor.get(), l1);
}

// An empty error text is answered with 200 and a given one with 400, each on the connection that
// brought the reading last taken.
TEST_F(LeituraTorfresma, theAnswerGoesToTheConnectionOfTheReading)
{
    endpoint->receber(padroes::kLeitura1, 7);
    ler(*ligacao, ambiente);
    ligacao->Responder({});
    endpoint->receber(padroes::kLeitura2, 8);
    ler(*ligacao, ambiente);
    ligacao->Responder(ERROR_0004);
    EXPECT_EQ(endpoint->respostas,
        (QStringList { QStringLiteral("7: 200: Transação OK"), QStringLiteral("8: 400: ") + ERROR_0004 }));
}

TEST_F(LeituraTorfresma, aLostLinkIsRecordedOnceAndTheStepGoesOnWaiting)
{
    endpoint->falhar();
    endpoint->voltar();
    endpoint->receber(padroes::kLeitura1);
    // One step works through three queue entries: it records the loss, passes the return of the
    // link and gives back the reading.
    EXPECT_EQ(ler(*ligacao, ambiente).retorno, QString::fromLatin1(padroes::kLeitura1));
    EXPECT_EQ(ambiente.registros, QStringList { QStringLiteral("ERROR_9999 - sem controlador") });
    EXPECT_EQ(ligacao->textoAguardando(), QStringLiteral("ERP Disponível - Aguardando..."));
    endpoint->falhar();
    // No read step has run since the second loss, so the waiting text follows the link's state and
    // not the queue.
    EXPECT_EQ(ligacao->textoAguardando(),
        QStringLiteral("Controlador Torfresma desconectado - aguardando conexão..."));
    // Lost, back and lost again: one notice per change of state.
    EXPECT_EQ(ambiente.mudancas, 3);
}

TEST_F(LeituraTorfresma, aStalledControllerKeepsTheStepWaitingUntilTheStop)
{
    // With nothing queued the read step blocks this thread, so the stop has to come from another
    // one.
    std::thread parar([this] {
        std::this_thread::sleep_for(100ms);
        ambiente.parar();
    });
    const auto inicio = std::chrono::steady_clock::now();
    const Leitura l = ler(*ligacao, ambiente);
    // Joined before the checks: a std::thread destroyed while still joinable ends the whole
    // program.
    parar.join();
    EXPECT_TRUE(l.retorno.isEmpty());
    EXPECT_TRUE(l.erro.isEmpty());
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 2s) << "the stop ends the wait at once";
    EXPECT_LE(ligacao->despertares(), 2u) << "no polling while stalled";
}

// ---- Aplipack

class LeituraAplipack : public ::testing::TestWithParam<testsupport::Backend>
{
protected:
    void SetUp() override
    {
        conn_ = testsupport::openHostDatabase(GetParam());
        database_ = std::make_unique<platform::db::Database>();
        database_->setHandle(conn_.get());
        auto e = std::make_unique<EndpointFalso>(protocoloaplipack::layout);
        endpoint = e.get();
        ligacao = std::make_unique<TLigacaoAplipack>(ambiente, std::move(e), controleValor);
    }
    void TearDown() override
    {
        // Taken down in reverse order of SetUp: the connection object first, then the database
        // that holds a plain handle to conn_, and conn_ last.
        ligacao.reset();
        database_.reset();
        conn_.reset();
    }

    std::unique_ptr<platform::db::Connection> conn_;
    std::unique_ptr<platform::db::Database> database_;
    AmbienteFalso ambiente;
    platform::Guarded<QString> controleValor;
    EndpointFalso* endpoint = nullptr;
    std::unique_ptr<TLigacaoAplipack> ligacao;
};

TEST_P(LeituraAplipack, eachMessageBecomesTheBoxReadingOrItsError)
{
    struct Passo {
        const char* recebido;
        QString retorno;
        QString erro;
        QSet<qint32> linhasUsaveis = { 2 };
    };
    const Passo passos[] = {
        { "012000001;000101005;12.34", "0000001011000200001R1005%12340g", {} },
        { "01NO LEIDO", {}, ERROR_0023 },
        { "01NO LEIDO012000003;000104007;9.875", "0000001041000200003R1007%9875g", {} }, // repeat passed over
        { "012999999;000101005;12.34", {}, ERROR_0004 },
        { "010000000;000101005;12.34", {}, ERROR_0001 },
        { "01x?:;", {}, ERROR_0019 + QStringLiteral(": 01x?:;") },
        { "012000004;000101005;11.00", {}, ERROR_0014, {} },
        { "013000002;000101005;11.00", "0000001011000300002R1005%11000g", {}, { 2, 3 } },
    };
    for (const Passo& p : passos) {
        SCOPED_TRACE(p.recebido);
        ambiente.linhasUsaveis = p.linhasUsaveis;
        endpoint->receber(p.recebido);
        const Leitura l = ler(*ligacao, ambiente);
        EXPECT_EQ(l.retorno, p.retorno);
        EXPECT_EQ(l.erro, p.erro);
    }
    // Nothing may stay queued: the repeated "01NO LEIDO" was used up in the same step as the
    // reading behind it.
    EXPECT_EQ(endpoint->fila.size(), 0u);
}

TEST_P(LeituraAplipack, aLostControllerShowsReconnectingUntilItIsBack)
{
    EXPECT_EQ(
        ligacao->textoAguardando(), QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack..."));
    endpoint->falhar();
    EXPECT_EQ(
        ligacao->textoAguardando(), QStringLiteral("Controlador Aplipack sem resposta - reconectando..."));
    endpoint->voltar();
    endpoint->receber("012000001;000101005;12.34");
    EXPECT_EQ(ler(*ligacao, ambiente).retorno, QStringLiteral("0000001011000200001R1005%12340g"));
    // The loss is recorded when the read step reaches its entry, once, although the link was back
    // by then.
    EXPECT_EQ(ambiente.registros.size(), 1);
    EXPECT_EQ(
        ligacao->textoAguardando(), QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack..."));
}

// Every Aplipack test runs once per backend, since its fixture opens a host database; the
// Torfresma fixture needs none.
INSTANTIATE_TEST_SUITE_P(Backends, LeituraAplipack,
    ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
    testsupport::backendName);

} // namespace
