// The Torfresma controller's port over real TCP on loopback: the controller's writes, however they
// are cut, come out as its messages; only the configured host gets in; one controller connection at
// a time; answers go back on the connection their message came from.
#include "station/TServidorTorfresma.h"
#include "tests/station/PadroesEscrita.h"
#include "tests/station/RegistroLinhas.h"
#include "tests/support/ImpressaoQString.h"

#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace
{
using namespace std::chrono_literals;
using namespace padroes;

class ServidorTorfresma : public ::testing::Test
{
protected:
    std::unique_ptr<TServidorTorfresma> abrir(const QString& hostControlador = {})
    {
        auto s = std::make_unique<TServidorTorfresma>(QHostAddress(QHostAddress::Any), 0, hostControlador);
        s->monitora = std::ref(log_);
        EXPECT_EQ(s->abrir(), QString());
        return s;
    }

    // A controller connecting from `origem` (any 127.x.y.z reaches loopback).
    static std::unique_ptr<QTcpSocket> conectar(
        const TServidorTorfresma& s, const QString& origem = QStringLiteral("127.0.0.1"))
    {
        auto c = std::make_unique<QTcpSocket>();
        EXPECT_TRUE(c->bind(QHostAddress(origem)));
        c->connectToHost(QHostAddress::LocalHost, s.portaEscuta());
        EXPECT_TRUE(c->waitForConnected(2000));
        return c;
    }

    static void escrever(QTcpSocket& c, const QList<QByteArray>& escritas)
    {
        for (const QByteArray& e : escritas) {
            c.write(e);
            ASSERT_TRUE(c.waitForBytesWritten(2000));
            QThread::msleep(2); // each its own segment
        }
    }

    // The next message (or nothing within the time).
    static std::optional<TMensagemControlador> proxima(
        TServidorTorfresma& s, std::chrono::milliseconds t = 3s)
    {
        return s.fila.waitPop(t);
    }

    static bool fechadaPeloPar(QTcpSocket& c)
    {
        return c.state() == QAbstractSocket::UnconnectedState || c.waitForDisconnected(2000);
    }

    RegistroLinhas log_;
};

TEST_F(ServidorTorfresma, everyWritePatternGivesTheReadingsSentInOrder)
{
    auto s = abrir();
    for (const Padrao& padrao : kPadroes) {
        SCOPED_TRACE(padrao.nome);
        auto c = conectar(*s);
        escrever(*c, padrao.escritas(kTorfresma.mensagens));
        for (const QByteArray& esperada : kTorfresma.mensagens) {
            const auto m = proxima(*s);
            ASSERT_TRUE(m);
            EXPECT_EQ(m->tipo, TMensagemControlador::Leitura);
            EXPECT_EQ(m->texto, QString::fromLatin1(esperada));
        }
    }
    EXPECT_FALSE(proxima(*s, 100ms)) << "nothing more";
}

TEST_F(ServidorTorfresma, garbageAndACutMessageAreOneInvalidMessageEach)
{
    auto s = abrir();
    auto c = conectar(*s);
    escrever(*c, { kLeitura1 + "zz\x01#" + kLeitura2, "ERRO", "3", kLeitura1.left(10) });
    c->disconnectFromHost(); // the cut message is the controller's last word
    const QString esperadas[]
        = { "L" + kLeitura1, "Izz\\x01#", "L" + kLeitura2, "LERRO3", "I" + kLeitura1.left(10) };
    for (const QString& e : esperadas) {
        const auto m = proxima(*s);
        ASSERT_TRUE(m) << e.toStdString();
        EXPECT_EQ((m->tipo == TMensagemControlador::Leitura ? "L" : "I") + m->texto, e);
    }
}

TEST_F(ServidorTorfresma, aStrangerHostIsClosedAtOnceAndLoggedSparingly)
{
    auto s = abrir(QStringLiteral("127.0.0.2"));
    for (int i = 0; i < 50; ++i) {
        auto estranho = conectar(*s, QStringLiteral("127.0.0.1"));
        estranho->write(kLeitura1);
        ASSERT_TRUE(fechadaPeloPar(*estranho)) << i;
    }
    EXPECT_FALSE(proxima(*s, 100ms)) << "a stranger's reading is not taken";
    EXPECT_EQ(log_.contendo(QStringLiteral("Conexão recusada de 127.0.0.1")), 1)
        << log_.linhas().join('\n').toStdString();

    auto controlador = conectar(*s, QStringLiteral("127.0.0.2"));
    escrever(*controlador, { kLeitura2 });
    const auto m = proxima(*s);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->texto, QString::fromLatin1(kLeitura2));
    EXPECT_EQ(s->estado(), TEndpointControlador::Estado::Conectado);
}

TEST_F(ServidorTorfresma, aNewControllerConnectionReplacesTheOldAndAnswersGoWhereTheirReadingCameFrom)
{
    auto s = abrir(QStringLiteral("127.0.0.1"));
    auto antiga = conectar(*s);
    escrever(*antiga, { kLeitura1 });
    const auto primeira = proxima(*s);
    ASSERT_TRUE(primeira);

    auto nova = conectar(*s);
    ASSERT_TRUE(fechadaPeloPar(*antiga)) << "one controller connection at a time";
    escrever(*nova, { kLeitura2 });
    const auto segunda = proxima(*s);
    ASSERT_TRUE(segunda);
    EXPECT_NE(segunda->conexao, primeira->conexao);

    // The old connection's answer has nowhere to go; it does not reach the new one.
    s->responder(primeira->conexao, QStringLiteral("200: Transação OK"));
    s->responder(segunda->conexao, QStringLiteral("400: ERROR_0004"));
    ASSERT_TRUE(nova->waitForReadyRead(2000));
    QThread::msleep(50);
    EXPECT_EQ(QString::fromLatin1(nova->readAll()), QStringLiteral("400: ERROR_0004"));
    EXPECT_EQ(log_.contendo(QStringLiteral("não enviada")), 1);
}

TEST_F(ServidorTorfresma, aControllerFasterThanTheStationWaitsAndLosesNothing)
{
    auto s = abrir();
    auto c = conectar(*s);
    const int total = 200;
    QByteArray tudo;
    for (int i = 0; i < total; ++i)
        tudo += kLeitura1.left(18) + QByteArray::number(i % 10) + "11005X" + QByteArray::number(1000 + i)
            + "g";
    escrever(*c, { tudo });
    QThread::msleep(300);
    EXPECT_LE(s->fila.size(), s->fila.capacity() + 1) << "the queue stays bounded";
    for (int i = 0; i < total; ++i) {
        const auto m = proxima(*s);
        ASSERT_TRUE(m) << i;
        EXPECT_TRUE(m->texto.endsWith(QString::number(1000 + i) + QLatin1Char('g')))
            << m->texto.toStdString();
    }
}

// Another program holding the port is a warning, not the end of the line: the port is tried again,
// the controller shown as lost meanwhile, and once the port is free the controller gets in.
TEST_F(ServidorTorfresma, aPortInUseIsAWarningAndOpensOnceFree)
{
    auto dono = abrir();
    const quint16 porta = dono->portaEscuta();
    TServidorTorfresma outro(QHostAddress(QHostAddress::Any), porta, {}, 100ms);
    outro.monitora = std::ref(log_);
    EXPECT_TRUE(outro.abrir().startsWith(QStringLiteral("Não foi possível abrir a porta de comunicação \"")));
    EXPECT_EQ(outro.estado(), TEndpointControlador::Estado::Perdido);
    EXPECT_EQ(outro.portaEscuta(), 0);
    QThread::msleep(300); // some attempts while it is still held
    EXPECT_EQ(outro.portaEscuta(), 0);
    dono.reset();
    for (int i = 0; i < 50 && outro.portaEscuta() == 0; ++i)
        QThread::msleep(50);
    ASSERT_EQ(outro.portaEscuta(), porta);
    EXPECT_EQ(outro.estado(), TEndpointControlador::Estado::Inicial);
    auto c = conectar(outro);
    escrever(*c, { kTorfresma.mensagens.first() });
    const auto m = proxima(outro);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->texto, QString::fromLatin1(kTorfresma.mensagens.first()));
}

} // namespace
