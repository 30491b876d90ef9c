/*
 * Keeps a TCP link to the controller going on the thread of io_. The first attempt is posted by
 * abrir; each one ends in conectou, which puts a framed reader on the socket, or in terminou,
 * which reports the loss and arms reconexao_ for the next conectar. Messages leave through fila,
 * and a full queue holds the reader back until space returns. Socket, reader and timer belong to
 * the I/O thread, so other threads reach them by posting to it.
 */
#include "station/TClienteAplipack.h"

#include "devices/Rotinas.h"
#include "platform/Backoff.h"
#include "platform/FramedReader.h"
#include "data/ErrosEstacao.h"
#include "station/ProtocoloAplipack.h"

#include <QTcpSocket>
#include <QTimer>

TClienteAplipack::TClienteAplipack(const QString& host, quint16 porta)
    : io_(QStringLiteral("Aplipack"))
    , host_(host)
    , porta_(porta)
{
}

TClienteAplipack::~TClienteAplipack()
{
    fechar();
}

QString TClienteAplipack::endereco() const
{
    return host_ + QLatin1Char(':') + QString::number(porta_);
}

QString TClienteAplipack::abrir()
{
    // Resuming is posted because leitor_ belongs to the I/O thread; it is null between
    // connections.
    fila.setOnSpace([this] {
        io_.post([this] {
            if (leitor_)
                leitor_->resume();
        });
    });
    io_.post([this] {
        reconexao_ = new QTimer(io_.context());
        reconexao_->setSingleShot(true);
        QObject::connect(reconexao_, &QTimer::timeout, reconexao_, [this] { conectar(); });
        conectar();
    });
    (void)primeiraTentativa_.waitFor([](bool decidida) { return decidida; }, kEsperaAbertura);
    // The state decides, not the wait: with 600 ms here against 5000 ms per attempt, a slow
    // controller gives the warning while its attempt goes on.
    if (estado() == Estado::Conectado)
        return {};
    return rotinas::mensagemPortaIndisponivel(endereco());
}

void TClienteAplipack::fechar()
{
    // Set on the I/O thread before it stops, so signals from sockets being torn down find it true
    // and queue no false loss.
    io_.run([this] { fechado_ = true; });
    io_.stop();
    socket_ = nullptr;
    leitor_ = nullptr;
    reconexao_ = nullptr;
}

void TClienteAplipack::responder(quint64, const QString&)
{
    // The controller expects nothing back.
}

void TClienteAplipack::conectar()
{
    if (fechado_)
        return;
    auto* socket = new QTcpSocket(io_.context());
    socket_ = socket;
    auto* prazo = new QTimer(socket);
    prazo->setSingleShot(true);
    // The captured socket lets terminou tell a late signal of an earlier attempt from the current
    // one.
    QObject::connect(prazo, &QTimer::timeout, socket, [this, socket] {
        terminou(socket, QStringLiteral("sem resposta em %1 ms").arg(kPrazoConexao.count()));
    });
    QObject::connect(socket, &QTcpSocket::connected, socket, [this, socket, prazo] {
        prazo->stop();
        conectou(socket);
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket,
        [this, socket] { terminou(socket, QStringLiteral("conexão encerrada")); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
        [this, socket](QAbstractSocket::SocketError) { terminou(socket, socket->errorString()); });
    prazo->start(kPrazoConexao);
    socket->connectToHost(host_, porta_);
}

void TClienteAplipack::conectou(QTcpSocket* socket)
{
    if (fechado_ || socket != socket_)
        return;
    tentativas_ = 0;
    const quint64 conexao = ++conexao_;
    leitor_ = new platform::FramedReader(
        socket, protocoloaplipack::layout, [this] { return !fila.full(); },
        [this, conexao](platform::FramedMessage m) { entregar(m, conexao); }, kSilencio, io_.context());
    // Read before the state changes. A failed first attempt also leaves Perdido, so the first
    // success after it is announced as restored.
    const bool voltou = estado() == Estado::Perdido;
    mudarEstado(Estado::Conectado);
    log(QStringLiteral("Controlador Aplipack conectado: ") + endereco());
    if (voltou)
        fila.push({ TMensagemControlador::LigacaoRestabelecida, endereco(), conexao });
    primeiraTentativa_.set(true);
}

void TClienteAplipack::terminou(QTcpSocket* socket, const QString& motivo)
{
    if (fechado_ || socket != socket_)
        return; // this attempt or connection was already dealt with
    // Cleared first, so a signal raised while draining returns at the check above instead of
    // ending the connection twice.
    socket_ = nullptr;
    if (leitor_) {
        // What arrived before the drop is still the controller's: framed, a cut message recorded.
        leitor_->drain();
        leitor_->deleteLater(); // with its socket
        leitor_ = nullptr;
    } else {
        // Signals are cut before abort, which could emit them; deletion is deferred because this
        // may run inside the socket's own signal.
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
    }
    if (estado() != Estado::Perdido) {
        mudarEstado(Estado::Perdido);
        log(QStringLiteral("Controlador Aplipack ") + endereco() + QStringLiteral(" sem resposta (") + motivo
            + QStringLiteral(") - reconectando..."));
        fila.push({ TMensagemControlador::LigacaoPerdida,
            errosestacao::ERROR_9999 + QStringLiteral(" - Sem conexão com o controlador Aplipack ")
                + endereco() + QStringLiteral(": ") + motivo,
            0 });
    }
    primeiraTentativa_.set(true);
    // Counted before the call, so the first failure passes 1; conectou sets the count back to 0.
    reconexao_->start(platform::backoffPause(++tentativas_, kPrimeiraEspera, kEsperaMaxima));
}
