// The reading thread without a window: built from a hand-made snapshot of the station, it reports
// only through the calls it was handed, against the reader and scale simulators.
#include "platform/Format.h"
#include "platform/MainThread.h"
#include "data/ErrosEstacao.h"
#include "station/TThreadLeitura.h"
#include "tests/e2e/EstacaoSimuladores.h"

#include <QObject>
#include <QThread>
#include <mutex>

namespace
{
using namespace errosestacao;
using e2e::codigo;

// What a window would have heard, in order, and from which thread.
struct JanelaFalsa {
    // The configuration carries this object's address, so the window must outlive the thread that
    // was built from it.
    QObject donoPortas;
    // Guards monitor alone; the other fields rely on their calls arriving on the main thread,
    // which naPrincipal checks.
    std::mutex m;
    QStringList progresso;
    QStringList monitor;
    int novosRegistros = 0;
    int foraDaThreadPrincipal = 0; // widget-facing calls made on another thread
    // Empty until terminou is called, so a test can tell "still running" from "ended without an
    // error".
    std::optional<TFimLeitura> fim;

    // The lambdas capture this, so the object must stay where it is for as long as the thread may
    // call them.
    TAvisosLeitura avisos()
    {
        TAvisosLeitura a;
        a.monitora = [this](const QString& linha) {
            std::lock_guard<std::mutex> lock(m);
            monitor << linha;
        };
        a.progresso = [this](const QString& texto) {
            naPrincipal();
            progresso << texto;
        };
        a.novosRegistros = [this] {
            naPrincipal();
            ++novosRegistros;
        };
        a.terminou = [this](TThreadLeitura*, TFimLeitura f) {
            naPrincipal();
            fim = f;
        };
        return a;
    }
    // Counts instead of failing on the spot, so the test asserts once, after the thread has ended.
    void naPrincipal()
    {
        if (!platform::MainThread::isCurrent())
            ++foraDaThreadPrincipal;
    }
    // Returns a copy taken under the lock, so the caller can search it while the thread goes on
    // appending.
    QStringList monitorado()
    {
        std::lock_guard<std::mutex> lock(m);
        return monitor;
    }
};

class ThreadLeitura : public e2e::EstacaoSimuladores
{
protected:
    // Line 1 of the demo plant at the demo station, as the window would hand it over.
    TConfiguracaoLeitura configuracao()
    {
        TConfiguracaoLeitura c;
        c.idLinha = 1;
        c.estacao.empresaSelecionada = 1;
        c.estacao.nomeTerminal = QStringLiteral("ESTACAODEMO");
        c.donoPortas = &janela.donoPortas;
        return c;
    }

    void TearDown() override
    {
        // Still set only when a test left early, for example on a failed ASSERT. The thread must
        // be stopped and deleted here, before the base fixture is torn down and janela is
        // destroyed.
        if (thread) {
            thread->DesconectarThread();
            thread->terminate();
            EXPECT_TRUE(thread->AguardarFim(std::chrono::seconds(15)));
            delete thread;
        }
        EstacaoSimuladores::TearDown();
    }

    JanelaFalsa janela;
    TThreadLeitura* thread = nullptr;
};

TEST_P(ThreadLeitura, EachRejectedReadingIsReportedThroughTheCallsOnly)
{
    struct Caso {
        QString lido;
        QString erro;
    };
    const QString curto = codigo("1000100001").left(24);
    const Caso casos[] = {
        { curto, ERROR_0019 + ": " + curto },
        { codigo("0000000000"), ERROR_0001 },
        { codigo("1000199999"), ERROR_0004 },
    };
    thread = new TThreadLeitura(configuracao(), janela.avisos());
    // The test deletes the thread itself, so it must not free itself on ending; this is set before
    // the thread starts.
    thread->setFreeOnTerminate(false);
    thread->Iniciar(QVariant());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !janela.progresso.isEmpty(); }, 5000));
    EXPECT_EQ(janela.progresso, QStringList { "ERP Disponível - Aguardando..." });

    int esperados = registros();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.lido.toStdString());
        // Cleared before the code is sent; clearing later could lose the "Lendo Peso..." of this
        // box.
        janela.progresso.clear();
        const int novos = janela.novosRegistros;
        ler(c.lido);
        const auto r = aguardarRegistro(++esperados);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->mensagem, c.erro);
        // The record is looked up separately from the call that announces it, so the call gets its
        // own wait, counted from the value before the reading.
        EXPECT_TRUE(QTest::qWaitFor([&] { return janela.novosRegistros == novos + 1; }, 5000));
        // Even a rejected code passes through the weighing message. There is no further wait here:
        // both texts must be in by the time the new record is announced.
        EXPECT_EQ(janela.progresso, (QStringList { "Lendo Peso...", "ERP Disponível - Aguardando..." }));
        const QString linha = QStringLiteral("Registro de erro %1: %2")
                                  .arg(platform::Format::instance().floatToStr(r->id), c.erro);
        EXPECT_TRUE(janela.monitorado().contains(linha)) << janela.monitorado().join('\n').toStdString();
    }

    // A stop ends the thread without an error, told once, on the main thread.
    EXPECT_FALSE(janela.fim);
    thread->DesconectarThread();
    thread->terminate();
    ASSERT_TRUE(thread->waitFor(std::chrono::seconds(15)));
    // Leaves the member null, so TearDown does not stop and delete the thread a second time.
    delete std::exchange(thread, nullptr);
    ASSERT_TRUE(janela.fim);
    EXPECT_FALSE(janela.fim->erro);
    EXPECT_EQ(janela.foraDaThreadPrincipal, 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, ThreadLeitura,
    ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres), testsupport::backendName);

} // namespace
