/*
 * Listens for the Torfresma controller and turns one TCP connection at a time into framed
 * messages. Socket work stays on the I/O thread: abrir() and fechar() enter it with run(), while
 * answers and the queue's wake-up are posted to it. A new socket goes from aceitar() through
 * confiavel() to adotar() or recusar(). An adopted one gets a FramedReader whose messages leave
 * through entregar() with the connection's number, and responder() uses that number to answer only
 * the connection that asked.
 */
#include "station/TServidorTorfresma.h"

#include "platform/FramedReader.h"
#include "platform/Text.h"
#include "station/ProtocoloTorfresma.h"

#include <QHostInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace
{
// An IPv4 peer of a dual-stack port is shown as the IPv4 address it is.
QString descrever(const QTcpSocket* s)
{
    bool ipv4 = false;
    const quint32 v4 = s->peerAddress().toIPv4Address(&ipv4);
    const QString endereco = ipv4 ? QHostAddress(v4).toString() : s->peerAddress().toString();
    return endereco + QLatin1Char(':') + QString::number(s->peerPort());
}
} // namespace

TServidorTorfresma::TServidorTorfresma(const QHostAddress& endereco, quint16 porta,
    const QString& hostControlador, std::chrono::milliseconds novaTentativa)
    : io_(QStringLiteral("Torfresma"))
    , endereco_(endereco)
    , porta_(porta)
    , hostControlador_(platform::Trim(hostControlador))
    , novaTentativa_(novaTentativa)
{
}

TServidorTorfresma::~TServidorTorfresma()
{
    // Stops the I/O thread while the members its lambdas use still exist.
    fechar();
}

QString TServidorTorfresma::abrir()
{
    // The reader is given "fila not full" as its condition, so room in the queue has to wake it
    // again. The wake-up is posted because atual_ belongs to the I/O thread, and tested there
    // because the connection may be gone by then.
    fila.setOnSpace([this] {
        io_.post([this] {
            if (atual_)
                atual_->resume();
        });
    });
    QString erro;
    io_.run([this, &erro] {
        resolverHost();
        servidor_ = new QTcpServer(io_.context());
        QObject::connect(servidor_, &QTcpServer::newConnection, servidor_, [this] { aceitar(); });
        // Waiting cannot mend an invalid address, so no retry starts here, unlike after a failed
        // listen.
        if (endereco_.isNull()) {
            erro = QStringLiteral("endereço de escuta inválido");
            return;
        }
        if (!escutar()) {
            erro = servidor_->errorString();
            tentarDeNovo();
        }
    });
    if (erro.isEmpty())
        return {};
    return QStringLiteral("Não foi possível abrir a porta de comunicação \"") + erro;
}

bool TServidorTorfresma::escutar()
{
    if (!servidor_->listen(endereco_, porta_))
        return false;
    // Read back from the server: with porta_ 0 the system picks the port.
    portaEscuta_ = servidor_->serverPort();
    log(QStringLiteral("Porta do controlador Torfresma aberta em ") + endereco_.toString() + QLatin1Char(':')
        + QString::number(portaEscuta_)
        + (hostControlador_.isEmpty() ? QStringLiteral(" (qualquer host)")
                                      : QStringLiteral(" (só ") + hostControlador_ + QLatin1Char(')')));
    return true;
}

// Until then the line shows its controller as lost; the controller finds the port once it opens.
void TServidorTorfresma::tentarDeNovo()
{
    log(QStringLiteral("Porta do controlador Torfresma %1 não aberta (%2): nova tentativa a cada %3 s")
            .arg(QString::number(porta_), servidor_->errorString(),
                QString::number(std::max<qint64>(1, novaTentativa_.count() / 1000))));
    mudarEstado(Estado::Perdido);
    auto* vez = new QTimer(servidor_);
    vez->setInterval(novaTentativa_);
    QObject::connect(vez, &QTimer::timeout, servidor_, [this, vez] {
        if (fechado_ || !escutar())
            return;
        vez->deleteLater();
        // A connection is announced through the event loop, after this callback, so Inicial cannot
        // overwrite its Conectado.
        mudarEstado(Estado::Inicial);
    });
    vez->start();
}

void TServidorTorfresma::fechar()
{
    // Set on the I/O thread before it stops, so the retry timer and the disconnect handler already
    // see it during shutdown.
    io_.run([this] { fechado_ = true; });
    io_.stop();
    servidor_ = nullptr;
    atual_ = nullptr;
}

void TServidorTorfresma::resolverHost()
{
    if (hostControlador_.isEmpty())
        return;
    // A literal address parses and needs no lookup; a name gives a null address.
    const QHostAddress endereco(hostControlador_);
    if (!endereco.isNull()) {
        enderecosControlador_ = { endereco };
        return;
    }
    // A name: until it resolves, no connection is the controller's.
    QHostInfo::lookupHost(hostControlador_, io_.context(), [this](const QHostInfo& info) {
        enderecosControlador_ = info.addresses();
        if (enderecosControlador_.isEmpty())
            log(QStringLiteral("Host do controlador Torfresma \"") + hostControlador_
                + QStringLiteral("\" não encontrado: nenhuma conexão será aceita (") + info.errorString()
                + QLatin1Char(')'));
    });
}

bool TServidorTorfresma::confiavel(const QHostAddress& par) const
{
    if (hostControlador_.isEmpty())
        return true;
    for (const QHostAddress& a : enderecosControlador_)
        if (a.isEqual(par, QHostAddress::TolerantConversion))
            return true;
    return false;
}

void TServidorTorfresma::aceitar()
{
    // One signal may stand for several waiting connections, so the pending list is emptied.
    while (QTcpSocket* socket = servidor_->nextPendingConnection()) {
        if (confiavel(socket->peerAddress()))
            adotar(socket);
        else
            recusar(socket);
    }
}

void TServidorTorfresma::recusar(QTcpSocket* socket)
{
    const auto agora = std::chrono::steady_clock::now();
    // Refusals at 0, 3, 7 and 12 s log at 0 and at 12, the latter reporting 2 more; the count then
    // restarts.
    if (!avisouRecusa_ || agora - ultimoAviso_ >= kIntervaloAvisoRecusa) {
        log(QStringLiteral("Conexão recusada de ") + descrever(socket)
            + QStringLiteral(": não é o controlador Torfresma (") + hostControlador_ + QLatin1Char(')')
            + (recusasCaladas_ > 0
                    ? QStringLiteral("; mais %1 recusadas desde o último aviso").arg(recusasCaladas_)
                    : QString()));
        avisouRecusa_ = true;
        ultimoAviso_ = agora;
        recusasCaladas_ = 0;
    } else {
        ++recusasCaladas_;
    }
    socket->abort();
    socket->deleteLater();
}

void TServidorTorfresma::adotar(QTcpSocket* socket)
{
    if (platform::FramedReader* anterior = atual_) {
        log(QStringLiteral("Nova conexão do controlador Torfresma (") + descrever(socket)
            + QStringLiteral(") substitui a anterior (") + descrever(anterior->socket()) + QLatin1Char(')'));
        // Cleared first, so nothing encerrar() sets off takes the old reader for the current one.
        // Perdido is not reported, as the line passes straight to the new connection.
        atual_ = nullptr;
        encerrar(anterior);
    } else {
        log(QStringLiteral("Controlador Torfresma conectado: ") + descrever(socket));
    }
    // Captured by value below: a message read on connection 3 keeps that number after connection 4
    // replaces it, and its answer is then dropped by responder().
    const quint64 conexao = ++conexoes_;
    auto* leitor = new platform::FramedReader(
        socket, protocolotorfresma::layout, [this] { return !fila.full(); },
        [this, conexao](platform::FramedMessage m) { entregar(m, conexao); }, kSilencio, io_.context());
    atual_ = leitor;
    conexaoAtual_ = conexao;
    QObject::connect(socket, &QTcpSocket::disconnected, leitor, [this, leitor] {
        if (fechado_ || leitor != atual_)
            return;
        log(QStringLiteral("Controlador Torfresma desconectado: ") + descrever(leitor->socket()));
        atual_ = nullptr;
        encerrar(leitor);
        mudarEstado(Estado::Perdido);
    });
    mudarEstado(Estado::Conectado);
    leitor->resume(); // what came with the connection
}

void TServidorTorfresma::encerrar(platform::FramedReader* leitor)
{
    // What it received is still the controller's: framed, a cut message recorded.
    leitor->drain();
    // Detached before abort(), which would otherwise emit disconnected into the reader's handler.
    // The reader is deleted later because that handler may be what is running now.
    leitor->socket()->disconnect(leitor);
    leitor->socket()->abort();
    leitor->deleteLater();
}

void TServidorTorfresma::responder(quint64 conexao, const QString& texto)
{
    io_.post([this, conexao, texto] {
        // conexaoAtual_ keeps its number after a disconnect, so atual_ must be tested as well.
        QTcpSocket* socket = atual_ && conexao == conexaoAtual_ ? atual_->socket() : nullptr;
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
            log(QStringLiteral(
                    "Resposta ao controlador Torfresma não enviada (a conexão da leitura foi encerrada): ")
                + texto);
            return;
        }
        socket->write(texto.toLatin1());
        socket->flush();
    });
}
