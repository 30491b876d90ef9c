// Set-up of the line's endpoints: automation sockets of the conveyor suppliers, or the reader and
// the scale of a reader-and-scale line. Runs on the main thread, in the thread's constructor.
#include "devices/Rotinas.h"
#include "platform/ClientSocket.h"
#include "platform/PacketFramer.h"
#include "platform/SerialPort.h"
#include "platform/ServerSocket.h"
#include "platform/Text.h"
#include "platform/UiService.h"
#include "station/TF_ProducaoAutomatizada.h"
#include "station/TThreadLeitura.h"

#include <QLineEdit>
#include <QTcpSocket>
#include <QThread>
#include <stdexcept>

using platform::MsgButtons;
using platform::MsgIcon;
using platform::UiService;

namespace
{
// Milliseconds (QThread::msleep) between closing an automation socket and opening it again. The
// constructor runs on the main thread, so the window stands still for this quarter of a second.
constexpr unsigned long kPausaAntesDeAbrir = 250;

void advertir(const QString& texto)
{
    UiService::instance().showMessage(texto, QStringLiteral("Aviso"), MsgIcon::Warning, MsgButtons::Ok);
}

void advertirPortaAutomacao(const QString& erro)
{
    UiService::instance().showMessage(
        QStringLiteral("Não foi possível abrir a porta de comunicação \"") + erro,
        rotinas::kCaptionAdvertencia, MsgIcon::Warning, MsgButtons::Ok);
}

// Turns a configured character code into the text the framer takes: code 2 gives a string holding
// the single character U+0002, code 0 gives an empty string rather than one holding a NUL.
QString caractere(qint32 codigo)
{
    return codigo == 0 ? QString() : QString(QChar(codigo));
}
} // namespace

// The line's row is opened before the endpoints because, with a single line selected, the
// automation set-up reads its host and port from it. In that case vEsteira keeps the value it
// already had; only a "TODAS" selection may replace it here.
void TThreadLeitura::VerificarPerifericos()
{
    Q_LinhaProducao->close();
    Q_LinhaProducao->paramByName(QStringLiteral("id_linha_producao")).setAsFloat(linhaSelecionada());
    Q_LinhaProducao->open();

    // Aplipack is tested first, so a user who has lines of both kinds gets the Aplipack link and
    // the Torfresma query is not looked at.
    if (selecaoTodas() && !janela_->Q_ValidaTodasLinhasAplipack.isEmpty())
        vEsteira = QStringLiteral("Aplipack");
    else if (selecaoTodas() && !janela_->Q_ValidaTodasLinhasTorfresma.isEmpty())
        vEsteira = QStringLiteral("Torfresma");

    // Any value other than the two names, an empty one included, ends in the reader-and-scale
    // set-up.
    if (vEsteira == QLatin1String("Aplipack"))
        abrirAutomacaoAplipack();
    else if (vEsteira == QLatin1String("Torfresma"))
        abrirAutomacaoTorfresma();
    else
        abrirLeitorBalanca();
}

// The station is the TCP client here, so it needs both host and port. The handler is connected
// before the socket opens, so text that arrives right after the connection already has a receiver.
void TThreadLeitura::abrirAutomacaoAplipack()
{
    ssClientAutomatizacao = new platform::ClientSocket(janela_->ssClientAutomatizacao);
    QObject::connect(ssClientAutomatizacao, &platform::ClientSocket::textReceived, janela_,
        &TF_ProducaoAutomatizada::ssClientAutomatizacaoRead);
    // Socket errors are suppressed: the read step notices missing data by its own time-outs.
    if (!ssClientAutomatizacao->active()) {
        ssClientAutomatizacao->close();
        QThread::msleep(kPausaAntesDeAbrir);
        // With "TODAS" there is no single line to ask, so the address comes from the current row
        // of the query that found the user's Aplipack lines; otherwise it comes from the selected
        // line.
        platform::db::Query& origem
            = selecaoTodas() ? janela_->Q_ValidaTodasLinhasAplipack : *Q_LinhaProducao;
        ssClientAutomatizacao->setHost(origem.fieldByName(QStringLiteral("host_automatizacao")).asString());
        ssClientAutomatizacao->setPort(
            quint16(origem.fieldByName(QStringLiteral("port_automatizacao")).asInteger()));
        // A port that fails to open only warns the operator: the exception stops here and
        // construction goes on, unlike the missing scale parameters of a reader-and-scale line,
        // which abort it.
        try {
            ssClientAutomatizacao->open();
        } catch (const std::exception& e) {
            advertirPortaAutomacao(QString::fromUtf8(e.what()));
        }
    }
    VerificarConexaoSocket(ssClientAutomatizacao);
}

// The station listens and the controller connects to it, so only a port is configured. As with
// Aplipack, a failed open is a warning and not an abort.
void TThreadLeitura::abrirAutomacaoTorfresma()
{
    ssServerAutomatizacao = new platform::ServerSocket(janela_->ssServerAutomatizacao);
    // The socket argument is dropped, so texts from different clients reach the same handler
    // undistinguished. The lambda captures the window, not this object, and having the window as
    // context ends the connection when the window is destroyed.
    QObject::connect(ssServerAutomatizacao, &platform::ServerSocket::clientRead, janela_,
        [janela = janela_](
            QTcpSocket*, const QString& texto) { janela->ssServerAutomatizacaoClientRead(texto); });
    if (!ssServerAutomatizacao->active()) {
        ssServerAutomatizacao->close();
        QThread::msleep(kPausaAntesDeAbrir);
        platform::db::Query& origem
            = selecaoTodas() ? janela_->Q_ValidaTodasLinhasTorfresma : *Q_LinhaProducao;
        ssServerAutomatizacao->setPort(
            quint16(origem.fieldByName(QStringLiteral("port_automatizacao")).asInteger()));
        try {
            ssServerAutomatizacao->open();
        } catch (const std::exception& e) {
            advertirPortaAutomacao(QString::fromUtf8(e.what()));
        }
    }
}

// The order matters: the scale's row gives the id its parameters are loaded by, the parameters
// steer each later step, and the list of ports must exist before SetarConfiguracaoBalanca picks
// from it. A missing scale or a terminal without a serial port warns the operator first and then
// throws, as ConstrucaoAbortada requires.
void TThreadLeitura::abrirLeitorBalanca()
{
    ComPortLeitor = new platform::SerialPort(janela_->ComPortLeitor);
    DataPacketLeitor = new platform::PacketFramer(janela_->DataPacketLeitor);
    QObject::connect(DataPacketLeitor, &platform::PacketFramer::packet, janela_,
        &TF_ProducaoAutomatizada::DataPacketLeitorPacket);

    const QString estacao = janela_->edtestacao->text();
    const double empresa = janela_->Q_Empresa.fieldByName(QStringLiteral("codigo_empresa")).asFloat();
    Q_Balanca->close();
    Q_Balanca->paramByName(QStringLiteral("NOME_ESTACAO")).setAsString(estacao);
    Q_Balanca->paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(empresa);
    Q_Balanca->open();
    if (Q_Balanca->isEmpty()) {
        advertir(QStringLiteral("ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique."));
        throw ConstrucaoAbortada {};
    }

    ComPortBalanca = new platform::SerialPort(janela_->ComPortBalanca);
    DataPacketBalanca = new platform::PacketFramer(janela_->DataPacketBalanca);
    QObject::connect(DataPacketBalanca, &platform::PacketFramer::packet, janela_,
        &TF_ProducaoAutomatizada::DataPacketBalancaPacket);
    ssClientBalanca = new platform::ClientSocket(janela_->ssClientBalanca);
    QObject::connect(ssClientBalanca, &platform::ClientSocket::textReceived, janela_,
        &TF_ProducaoAutomatizada::ssClientBalancaRead);
    objBalanca = std::make_unique<TBalanca>();

    parametroPeriferico = CarregarParametrizacaoPeriferico(qint32(empresa), estacao,
        qint32(Q_Balanca->fieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).asInteger()));
    if (parametroPeriferico.TerminalSemPortaSerial != 0) {
        advertir(QStringLiteral("ATENÇÃO! Terminal sem porta serial configurada. Por favor verifique."));
        throw ConstrucaoAbortada {};
    }
    CriaListaBalanca();
    SetarConfiguracaoLeitor();
    // Only routine type "G" takes its weight layout from the parameters; for other types
    // objBalanca stays as it was constructed.
    if (parametroPeriferico.TipoRotinaBalanca == QLatin1String("G"))
        SetarConfiguracaoBalancaGenerica();
    pesagemAtiva = false;
    SetarConfiguracaoBalanca();
}

// Builds the station's list of scale ports once; later calls return at once and keep the existing
// objects. Entries are QPointers, so one whose object has been destroyed reads as null instead of
// dangling.
void TThreadLeitura::CriaListaBalanca()
{
    if (FListaDeBalanca)
        return;
    FListaDeBalanca = std::make_unique<QList<QPointer<QObject>>>();
    const QString estacao = janela_->edtestacao->text();
    const qint64 empresa = janela_->Q_Empresa.fieldByName(QStringLiteral("codigo_empresa")).asInteger();
    Q_ListaBalanca->close();
    Q_ListaBalanca->paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(empresa);
    Q_ListaBalanca->paramByName(QStringLiteral("NOME_ESTACAO")).setAsString(estacao);
    Q_ListaBalanca->open();
    // The query's row order fixes each port's position, and SetarConfiguracaoBalanca looks ports
    // up by that position.
    for (Q_ListaBalanca->first(); !Q_ListaBalanca->eof(); Q_ListaBalanca->next()) {
        const TParametrizacaoPeriferico item = CarregarParametrizacaoPeriferico(qint32(empresa), estacao,
            qint32(Q_ListaBalanca->fieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).asInteger()));
        // A port of another kind adds nothing, so the positions of later ports shift by one.
        if (item.balancaComunicacao == QLatin1String("S"))
            FListaDeBalanca->append(new platform::SerialPort(janela_));
        else if (item.balancaComunicacao == QLatin1String("I"))
            FListaDeBalanca->append(new platform::ClientSocket(janela_));
    }
}

void TThreadLeitura::SetarConfiguracaoLeitor()
{
    ConfigurarPortaLeitor(ComPortLeitor, DataPacketLeitor, parametroPeriferico);
}

void TThreadLeitura::SetarConfiguracaoBalancaGenerica()
{
    const TParametrizacaoPeriferico& p = parametroPeriferico;
    objBalanca->PosicaoCaracterEstabilizacao = qint16(p.PosicoesInicioEstab);
    objBalanca->CaracterPesoEstavel = p.CaracterEstab;
    objBalanca->PosicaoInicioPeso = qint16(p.PosicoesInicioPeso);
    objBalanca->TamanhoPeso = qint16(p.TamanhoString);
    objBalanca->CasasDecimaisPeso = qint16(p.NumeroDecimais);
    objBalanca->UtilizaEstabilizacaoBalanca = qint16(p.UtilizaEstabilizacaoBalanca);
    objBalanca->QuantidadeVerificacoesPeso = qint16(p.QuantidadeVerificacaoPeso);
    // Only the value 1 switches the protocol on; other values count as off.
    objBalanca->UtilizaProtocoloPrt1 = p.protocoloBalancaPrix == 1;
    objBalanca->TamanhoBuffer = qint16(p.TamanhoBuffer);
    objBalanca->CaracterInicioString = p.CaracterInicio;
}

// Makes the configured kind of scale connection the active one and closes the other kind first. A
// socket that is already active is left untouched, and a kind other than "S" or "I" changes
// nothing.
void TThreadLeitura::SetarConfiguracaoBalanca()
{
    const QString comunicacao = parametroPeriferico.balancaComunicacao;
    if (comunicacao == QLatin1String("S")) {
        FecharPorta(ssClientBalanca);
        const qint64 indice = Q_Balanca->fieldByName(QStringLiteral("INDICE")).asInteger();
        // Null covers three cases: an index outside the list, an entry that is a socket rather
        // than a serial port, and a port already destroyed. With two entries, INDICE 0 and 1 are
        // looked up, while 2 or -1 leads to the throw below. That exception is not
        // ConstrucaoAbortada, and no message is shown here before it.
        auto* porta = indice >= 0 && indice < FListaDeBalanca->size()
            ? qobject_cast<platform::SerialPort*>(FListaDeBalanca->at(int(indice)).data())
            : nullptr;
        if (!porta)
            throw std::out_of_range(
                QStringLiteral("List index out of bounds (%1)").arg(indice).toStdString());
        // From here on the listed port stands in for the one created in abrirLeitorBalanca, and
        // the framer is attached to it so that packets are cut from the port really in use.
        ComPortBalanca = porta;
        DataPacketBalanca->setComPort(porta);
        DataPacketBalanca->setStartString(caractere(parametroPeriferico.CaracterInicio));
        DataPacketBalanca->setStopString(caractere(parametroPeriferico.CaracterFim));
        // The port is closed before its settings are applied, since a listed port may still be
        // open from an earlier configuration.
        if (porta->connected())
            porta->close();
        ConfigurarPortaBalanca(porta, parametroPeriferico);
        // The id comes from the scale's current row and is stored before DetectarPortaBalanca,
        // which is handed the same parameters.
        parametroPeriferico.id_parametro_balanca_item
            = Q_Balanca->fieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).asFloat();
        DetectarPortaBalanca(parametroPeriferico, porta);
    } else if (comunicacao == QLatin1String("I") && !ssClientBalanca->active()) {
        FecharPorta(ComPortBalanca);
        ConfigurarPortaBalanca(ssClientBalanca, parametroPeriferico);
        VerificarConexaoSocket(ssClientBalanca);
    }
}
