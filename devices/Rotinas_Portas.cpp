/*
 * Configures, opens, closes and probes the station's serial ports and sockets, choosing the
 * treatment by the port object's real type. Configuring first closes the port, then applies
 * settings from the station's record or the stored settings file, checks that the device exists,
 * opens it and empties its buffers. Closing a connected serial port writes that settings file,
 * which is how a station without a record gets its last settings back. A socket is only started
 * here, and a second call must find out whether it connected. Port detection reopens the same
 * serial port under one name after another and stores the name that answers.
 */
#include "devices/Rotinas.h"
#include "platform/ClientSocket.h"
#include "platform/PacketFramer.h"
#include "platform/SerialPort.h"
#include "platform/ServerSocket.h"
#include "platform/Text.h"
#include "platform/UiService.h"

#include <QLoggingCategory>
#include <QThread>

using platform::ClientSocket;
using platform::ComPortError;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::PacketFramer;
using platform::SerialPort;
using platform::ServerSocket;
using platform::UiService;

namespace rotinas
{

QString mensagemPortaIndisponivel(const QString& porta)
{
    return QStringLiteral("Porta de Comunicação parametrizada \"") + porta
        + QStringLiteral("\" não existe ou está indisponível.");
}

} // namespace rotinas

namespace
{

Q_LOGGING_CATEGORY(lcDevices, "kavro.devices")

const QString kArquivoPortas = QStringLiteral("PORT.INI");

void advertir(const QString& texto)
{
    UiService::instance().showMessage(texto, rotinas::kCaptionAdvertencia, MsgIcon::Warning, MsgButtons::Ok);
}

void advertirDispositivoDesconhecido()
{
    advertir(QStringLiteral("Dispositivo desconhecido.\rEntre em contato com o suporte técnico!"));
}

enum class Equipamento { Balanca, Leitor };

// A scale takes every standard rate; a reader only these.
bool taxaAceita(qint32 taxa, Equipamento equipamento)
{
    static const qint32 leitor[] = { 2400, 4800, 9600, 14400, 19200, 38400 };
    if (equipamento == Equipamento::Leitor)
        return std::find(std::begin(leitor), std::end(leitor), taxa) != std::end(leitor);
    return SerialPort::isStandardRate(taxa);
}

SerialPort::Parity paridadeSerial(TParidadePeriferico p)
{
    // No default label, so a compiler can warn when an enumerator is added. Space is the fallback,
    // matching what paridade() gives for unknown texts.
    switch (p) {
    case TParidadePeriferico::ppNenhum:
        return SerialPort::Parity::None;
    case TParidadePeriferico::ppPar:
        return SerialPort::Parity::Even;
    case TParidadePeriferico::ppImpar:
        return SerialPort::Parity::Odd;
    case TParidadePeriferico::ppMarca:
        return SerialPort::Parity::Mark;
    case TParidadePeriferico::ppEspaco:
        break;
    }
    return SerialPort::Parity::Space;
}

SerialPort::FlowControl fluxoSerial(TControleFluxo f)
{
    switch (f) {
    case TControleFluxo::cfHardware:
        return SerialPort::FlowControl::Hardware;
    case TControleFluxo::cfSoftware:
        return SerialPort::FlowControl::Software;
    case TControleFluxo::cfNenhum:
        break;
    }
    return SerialPort::FlowControl::None;
}

SerialPort::StopBits bitsParada(double bits)
{
    // Exact comparison is sound because 1.0 and 1.5 have exact binary forms. Any other value, 0
    // included, gives two stop bits.
    if (bits == 1.0)
        return SerialPort::StopBits::One;
    if (bits == 1.5)
        return SerialPort::StopBits::OneAndHalf;
    return SerialPort::StopBits::Two;
}

// Lets scale and reader, whose values sit in different fields of the record, share
// aplicarConfiguracao. The callers fill it by position, so reordering the members would silently
// swap bit rate and data bits.
struct ConfiguracaoSerial {
    qint32 bitsSegundos;
    qint32 bitsDados;
    double bitsParada;
    TParidadePeriferico paridade;
    TControleFluxo controleFluxo;
};

// Rates and data bits outside the accepted values leave the port's current setting.
void aplicarConfiguracao(SerialPort& porta, const ConfiguracaoSerial& c, Equipamento equipamento)
{
    // A reader given 115200 keeps the port's present rate, while the remaining settings still take
    // effect.
    if (taxaAceita(c.bitsSegundos, equipamento))
        porta.setBaudRate(c.bitsSegundos);
    if (c.bitsDados >= 5 && c.bitsDados <= 8)
        porta.setDataBits(c.bitsDados);
    // These three are set unconditionally, because their conversions have a result for every
    // input.
    porta.setStopBits(bitsParada(c.bitsParada));
    porta.setParity(paridadeSerial(c.paridade));
    porta.setFlowControl(fluxoSerial(c.controleFluxo));
}

void abrirELimpar(SerialPort& porta)
{
    // Clearing after the opening drops bytes that were already waiting, so the first reading does
    // not start with old data. Failures are left to the callers, which catch them.
    porta.open();
    porta.clearBuffers(true, true);
}

bool configurarSerialBalanca(SerialPort& porta, const TParametrizacaoPeriferico& p)
{
    if (p.Parametrizado) {
        porta.setPort(p.PortaComunicacao);
        aplicarConfiguracao(porta, { p.BitsSegundos, p.BitsDados, p.BitsParada, p.Paridade, p.ControleFluxo },
            Equipamento::Balanca);
    } else {
        porta.loadSettings(PastaTemporaria() + kArquivoPortas);
    }
    // Without a port name in the record nothing is opened and no message appears, even if settings
    // were loaded from the file above.
    if (p.PortaComunicacao.isEmpty())
        return false;
    // Asked before opening so that the operator is told about a missing device; a failure of the
    // opening itself is only logged.
    if (!PortaSerialExiste(p.PortaComunicacao)) {
        advertir(rotinas::mensagemPortaIndisponivel(p.PortaComunicacao));
        return false;
    }
    try {
        abrirELimpar(porta);
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcDevices).noquote() << "scale port" << p.PortaComunicacao << "not opened:" << e.what();
        return false;
    }
}

void configurarSocketBalanca(ClientSocket& socket, const TParametrizacaoPeriferico& p)
{
    try {
        socket.close();
        QThread::msleep(250); // gives the indicator time to drop the old connection
        // Checked before the cast to 16 bits, which would turn 65537 into port 1.
        if (p.balancaIpPorta < 1 || p.balancaIpPorta > 65535)
            throw platform::SocketError("invalid TCP port");
        socket.setHost(p.balancaIP);
        socket.setPort(static_cast<quint16>(p.balancaIpPorta));
        // Returning from here does not prove a connection; VerificarConexaoSocket waits for that.
        socket.open();
    } catch (const std::exception& e) {
        qCWarning(lcDevices).noquote()
            << "scale socket" << p.balancaIP << p.balancaIpPorta << "not opened:" << e.what();
        advertir(QStringLiteral("Não foi possível abrir a porta de comunicação \"") + p.balancaIP
            + QLatin1Char(':') + QString::number(p.balancaIpPorta) + QLatin1Char('\r')
            + QString::fromStdString(e.what()));
    }
}

} // namespace

bool PortaSerialExiste(const QString& porta)
{
    return SerialPort::deviceAvailable(porta);
}

void GravarConfiguracaoPorta(QObject* porta, const QString& pasta, const QString& arquivo)
{
    // The cast gives null for a socket and for a null pointer, so both are ignored quietly.
    auto* serial = qobject_cast<SerialPort*>(porta);
    if (!serial)
        return;
    try {
        // The file name is appended directly, so a folder passed in must end with its separator,
        // as the default one does.
        const QString destino = platform::Trim(pasta).isEmpty() ? PastaTemporaria() : pasta;
        serial->storeSettings(destino + arquivo);
    } catch (const std::exception& e) {
        // a port whose settings cannot be stored still closes
        qCWarning(lcDevices).noquote() << "settings of" << serial->port() << "not stored:" << e.what();
    }
}

void FecharPorta(QObject* porta)
{
    // A null pointer or another type matches none of the casts and nothing happens, which lets the
    // configuring routines call this before they know the type.
    if (auto* serial = qobject_cast<SerialPort*>(porta)) {
        // Leaving here keeps a port that was never opened from overwriting the stored settings
        // with its own.
        if (!serial->connected())
            return;
        GravarConfiguracaoPorta(serial, QString(), kArquivoPortas);
        // Caught separately so that a failure to clear the buffers does not skip the closing
        // below.
        try {
            serial->clearBuffers(true, true);
        } catch (const std::exception& e) {
            qCWarning(lcDevices).noquote() << "buffers of" << serial->port() << "not cleared:" << e.what();
        }
        serial->close();
    } else if (auto* cliente = qobject_cast<ClientSocket*>(porta)) {
        if (cliente->active())
            cliente->close();
    } else if (auto* servidor = qobject_cast<ServerSocket*>(porta)) {
        if (servidor->active())
            servidor->close();
    }
}

bool ConfigurarPortaBalanca(QObject* porta, const TParametrizacaoPeriferico& parametro)
{
    PastaTemporaria();
    // Has to come before loading: closing a connected port stores its settings, and the branch
    // without a record then reads that same file.
    FecharPorta(porta);
    if (auto* serial = qobject_cast<SerialPort*>(porta))
        return configurarSerialBalanca(*serial, parametro);
    if (auto* socket = qobject_cast<ClientSocket*>(porta)) {
        configurarSocketBalanca(*socket, parametro);
        return false; // whether it connected is learnt with VerificarConexaoSocket
    }
    advertirDispositivoDesconhecido();
    return false;
}

bool ConfigurarPortaLeitor(QObject* porta, PacketFramer* pacote, TParametrizacaoPeriferico parametro)
{
    PastaTemporaria();
    FecharPorta(porta);
    auto* serial = qobject_cast<SerialPort*>(porta);
    if (!serial) {
        advertirDispositivoDesconhecido();
        return false;
    }
    // parametro is a copy, so the loaded port name can be put into it without touching the
    // caller's record. The device check and its message below then work for both sources.
    if (!parametro.Parametrizado) {
        serial->loadSettings(PastaTemporaria() + kArquivoPortas);
        parametro.PortaComunicacaoLeitor = serial->port();
    }
    if (!PortaSerialExiste(parametro.PortaComunicacaoLeitor)) {
        advertir(rotinas::mensagemPortaIndisponivel(parametro.PortaComunicacaoLeitor));
        return false;
    }
    // Without a record the file has already supplied these settings, and the record's fields must
    // not replace them.
    if (parametro.Parametrizado) {
        serial->setPort(parametro.PortaComunicacaoLeitor);
        aplicarConfiguracao(*serial,
            { parametro.BitsSegundosLeitor, parametro.BitsDadosLeitor, parametro.BitsParadaLeitor,
                parametro.ParidadeLeitor, parametro.ControleFluxoLeitor },
            Equipamento::Leitor);
    }
    try {
        // The framer is optional. It is attached and given its delimiters before the port opens,
        // so the first bytes received are already framed.
        if (pacote) {
            pacote->setComPort(serial);
            pacote->setStartString(parametro.StringInicioLeitor);
            pacote->setStopString(parametro.StringFimLeitor);
        }
        abrirELimpar(*serial);
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcDevices).noquote() << "reader port" << serial->port() << "not opened:" << e.what();
        return false;
    }
}

bool VerificarConexaoSocket(ClientSocket* socket)
{
    // Two bounded waits on the socket itself; no nested event processing, so nothing the window
    // would do meanwhile (such as "Parar") can run into a half-built reading thread.
    for (int vez = 0; vez < 2 && !socket->connected() && socket->active(); ++vez)
        socket->waitForConnected(300);
    // The loop waits at most 2 x 300 = 600 ms and ends early once connected or no longer active.
    // The answer is active(), so an attempt still pending after the waits also counts as true.
    if (socket->active())
        return true;
    advertir(rotinas::mensagemPortaIndisponivel(
        socket->host() + QLatin1Char(':') + QString::number(socket->port())));
    return false;
}

void LerRespostaPorta(SerialPort* porta, const QString& nomePorta, QString& resposta)
{
    // The port is closed and reopened under the given name, and after a successful opening it
    // stays open there. An empty resposta is the only sign of silence or of a port error.
    resposta.clear();
    try {
        porta->close();
        porta->setPort(nomePorta);
        porta->open();
        // A silent port costs at most 31 x 4 = 124 ms of waiting; the first non-empty read ends
        // the loop, so resposta may hold just the beginning of a message.
        for (int rodada = 0; rodada < 31 && resposta.isEmpty(); ++rodada) {
            porta->waitForReadyRead(4);
            resposta = porta->readStr(1024);
        }
    } catch (const ComPortError& e) {
        qCDebug(lcDevices).noquote() << "no answer on" << nomePorta << ":" << e.what();
        resposta.clear();
    }
}

void DetectarPortaBalanca(const TParametrizacaoPeriferico& parametro, SerialPort* porta)
{
    if (parametro.detectar_porta_serial != 1)
        return;
    QString resposta;
    // The current port is tried first, so a scale that has not moved is spared the scan.
    LerRespostaPorta(porta, porta->port(), resposta);
    if (!resposta.isEmpty())
        return; // answering on its current port: nothing to store
    // With 124 ms of waiting for each silent port, the 20 names add up to about 2.5 seconds,
    // during which the calling thread is blocked.
    for (int numero = 1; numero <= 20; ++numero) {
        const QString nome = QStringLiteral("COM") + QString::number(numero);
        LerRespostaPorta(porta, nome, resposta);
        if (resposta.isEmpty())
            continue;
        // The database is written only when the name changed. Either way the scan ends with the
        // port open on the first name that answered.
        if (nome != parametro.PortaComunicacao)
            GravarPortaSerialBalanca(parametro, nome);
        return;
    }
    UiService::instance().showMessage(
        QStringLiteral("Atenção! Balança não localizada! Verifique se a Balança está "
                       "ligada e conectada na Estação de Trabalho!!"),
        QString(), MsgIcon::Warning, MsgButtons::Ok);
}
