// The station as the Aplipack controller's client over real TCP on loopback: the controller's writes
// come out as its messages; a drop or a controller that is not there yet is one lost-link message
// however many attempts it takes, and the client is back once the controller is.
#include "station/TClienteAplipack.h"
#include "tests/station/PadroesEscrita.h"
#include "tests/station/RegistroLinhas.h"
#include "tests/support/ImpressaoQString.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace
{
using namespace std::chrono_literals;
using namespace padroes;
using Tipo = TMensagemControlador::Tipo;

// The controller: a server the test drives with blocking calls.
class Controlador
{
public:
    explicit Controlador(quint16 porta = 0) { escutar(porta); }
    // Port 0 lets the system choose a free one. ASSERT_TRUE needs a function returning void, which
    // is why the constructor calls this instead of listening itself.
    void escutar(quint16 porta) { ASSERT_TRUE(servidor_.listen(QHostAddress::LocalHost, porta)) << porta; }
    quint16 porta() const { return servidor_.serverPort(); }
    QTcpSocket* aceitar()
    {
        if (!servidor_.waitForNewConnection(8000))
            return nullptr;
        // The socket is a child of the server, so a test's unique_ptr to it must be destroyed
        // before the Controlador: declare it after.
        return servidor_.nextPendingConnection();
    }
    void parar() { servidor_.close(); }

private:
    QTcpServer servidor_;
};

class ClienteAplipack : public ::testing::Test
{
protected:
    std::unique_ptr<TClienteAplipack> cliente(quint16 porta)
    {
        auto c = std::make_unique<TClienteAplipack>(QStringLiteral("127.0.0.1"), porta);
        // Passed by reference because the log holds a mutex and cannot be copied. As a fixture
        // member it outlives the clients the tests create.
        c->monitora = std::ref(log_);
        return c;
    }

    static void escrever(QTcpSocket& s, const QList<QByteArray>& escritas)
    {
        for (const QByteArray& e : escritas) {
            s.write(e);
            ASSERT_TRUE(s.waitForBytesWritten(2000));
            // The short pause makes it likely, though not certain, that each write reaches the
            // client as a separate read.
            QThread::msleep(2);
        }
    }

    // The types and texts that arrive, until `n` or nothing more within the time.
    static QStringList receber(TClienteAplipack& c, int n, std::chrono::milliseconds t = 5s)
    {
        QStringList r;
        // The time limit applies to each message, not to the whole call: three messages at 5
        // seconds may take up to 15. On a timeout the list comes back shorter than n.
        while (r.size() < n)
            if (const auto m = c.fila.waitPop(t))
                r << QString::number(int(m->tipo)) + QLatin1Char(' ') + m->texto.left(40);
            else
                break;
        return r;
    }

    // Same form as the entries of receber(), type number, space, text, so the two compare
    // directly.
    static QString leitura(const QByteArray& m) { return QString::number(int(Tipo::Leitura)) + ' ' + m; }

    RegistroLinhas log_;
};

TEST_F(ClienteAplipack, everyWritePatternGivesTheMessagesSentInOrder)
{
    Controlador controlador;
    auto c = cliente(controlador.porta());
    EXPECT_EQ(c->abrir(), QString());
    std::unique_ptr<QTcpSocket> estacao(controlador.aceitar());
    ASSERT_TRUE(estacao);
    QStringList esperado;
    for (const QByteArray& m : kAplipack.mensagens)
        esperado << leitura(m);
    // All patterns share one connection, so a byte left over from one would spoil the messages of
    // the next.
    for (const Padrao& padrao : kPadroes) {
        SCOPED_TRACE(padrao.nome);
        escrever(*estacao, padrao.escritas(kAplipack.mensagens));
        EXPECT_EQ(receber(*c, int(esperado.size())), esperado);
    }
    EXPECT_EQ(c->estado(), TEndpointControlador::Estado::Conectado);
}

TEST_F(ClienteAplipack, aDropIsOneLostLinkAndTheClientIsBackWithNoBoxLost)
{
    Controlador controlador;
    const quint16 porta = controlador.porta();
    auto c = cliente(porta);
    ASSERT_EQ(c->abrir(), QString());
    std::unique_ptr<QTcpSocket> estacao(controlador.aceitar());
    ASSERT_TRUE(estacao);

    // A box, and the next one cut by the drop.
    escrever(*estacao, { kCaixa1 + kCaixa2.left(12) });
    estacao->abort();
    // The server stops listening right after the drop; otherwise an early retry could connect and
    // the failed attempts would not be exercised.
    controlador.parar();
    const QStringList antes = receber(*c, 3);
    ASSERT_EQ(antes.size(), 3) << antes.join('\n').toStdString();
    EXPECT_EQ(antes[0], leitura(kCaixa1));
    // The twelve bytes "012000002;00" cannot be completed any more, so they come out as invalid,
    // ahead of the lost link.
    EXPECT_EQ(antes[1], QString::number(int(Tipo::Invalida)) + ' ' + kCaixa2.left(12));
    EXPECT_TRUE(antes[2].startsWith(QString::number(int(Tipo::LigacaoPerdida)) + " ERROR_9999"))
        << antes[2].toStdString();
    EXPECT_EQ(c->estado(), TEndpointControlador::Estado::Perdido);

    // Several attempts fail meanwhile: still one lost link.
    QThread::msleep(1200);
    // The client keeps calling the address it was given, so the controller has to return on the
    // same port.
    controlador.escutar(porta);
    estacao.reset(controlador.aceitar());
    ASSERT_TRUE(estacao) << "the client connects again";
    escrever(*estacao, { kCaixa2 });
    // The restored link is announced before the first box, and that box arrives whole: the
    // fragment from the old connection is not joined to it.
    EXPECT_EQ(receber(*c, 2),
        (QStringList { QString::number(int(Tipo::LigacaoRestabelecida)) + QStringLiteral(" 127.0.0.1:")
                + QString::number(porta),
            leitura(kCaixa2) }));
    EXPECT_EQ(c->estado(), TEndpointControlador::Estado::Conectado);
    EXPECT_EQ(log_.contendo(QStringLiteral("reconectando")), 1) << log_.linhas().join('\n').toStdString();
}

TEST_F(ClienteAplipack, aControllerNotThereAtStartIsAWarningAndOneLostLinkUntilItComes)
{
    quint16 porta = 0;
    {
        // Listening on port 0 finds a free port; leaving the block closes the server, so the
        // client's first attempt finds nobody there.
        Controlador ocupado; // a free port, free again
        porta = ocupado.porta();
    }
    auto c = cliente(porta);
    // abrir() returns the warning, yet the client goes on trying by itself: abrir() is not called
    // again before the controller accepts it below.
    EXPECT_EQ(c->abrir(),
        QStringLiteral("Porta de Comunicação parametrizada \"127.0.0.1:%1\" não existe ou está indisponível.")
            .arg(porta));
    const QStringList perdida = receber(*c, 1);
    ASSERT_EQ(perdida.size(), 1);
    EXPECT_TRUE(perdida[0].startsWith(QString::number(int(Tipo::LigacaoPerdida))));
    QThread::msleep(800);
    // Silence is the expected result, so a short wait is enough after the 800 ms in which retries
    // could have queued something.
    EXPECT_TRUE(receber(*c, 1, 100ms).isEmpty()) << "failed attempts are not news";

    Controlador controlador(porta);
    std::unique_ptr<QTcpSocket> estacao(controlador.aceitar());
    ASSERT_TRUE(estacao);
    escrever(*estacao, { kCaixa1 });
    const QStringList depois = receber(*c, 2);
    ASSERT_EQ(depois.size(), 2);
    EXPECT_EQ(depois[1], leitura(kCaixa1));
}

} // namespace
