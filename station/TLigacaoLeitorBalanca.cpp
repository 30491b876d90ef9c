// The reader-and-scale line: set-up of the reader's and the scale's ports, and the read step that
// waits for the reader's code, checks the pre-label and its line, and samples the scale for the
// line's weighing time.
#include "station/TLigacaoLeitorBalanca.h"

#include "devices/Rotinas.h"
#include "platform/ClientSocket.h"
#include "platform/Format.h"
#include "platform/MainThread.h"
#include "platform/PacketFramer.h"
#include "platform/SerialPort.h"
#include "platform/Text.h"
#include "platform/UiService.h"
#include "data/ErrosEstacao.h"
#include "station/SqlEstacao.h"
#include "station/TAmbienteLeitura.h"
#include "station/TEstadoCaixa.h"
#include "station/TThreadLeitura.h"

#include <QDateTime>
#include <chrono>
#include <stdexcept>

using namespace std::chrono;

namespace
{
// Codes of any other length are refused, which also guarantees that the ten characters cut out
// from position 9 exist.
constexpr int kTamanhoCodigo = 25;
// A waiting reader is checked at least this often; new data and a stop wake it at once.
constexpr milliseconds kEsperaLeitor { 1000 };
// Returned for a code of the wrong length: 29 zeros and a g, 30 characters. It is not empty,
// because an empty reading is what a stop gives.
const QString kLeituraZerada = QString(29, QLatin1Char('0')) + QLatin1Char('g');

void advertir(const QString& texto)
{
    platform::UiService::instance().showMessage(
        texto, QStringLiteral("Aviso"), platform::MsgIcon::Warning, platform::MsgButtons::Ok);
}

// Code 0 means no delimiter and gives an empty string; QChar(0) would give a string of one null
// character instead.
QString caractere(qint32 codigo)
{
    return codigo == 0 ? QString() : QString(QChar(codigo));
}
} // namespace

TLigacaoLeitorBalanca::TLigacaoLeitorBalanca(
    TAmbienteLeitura& ambiente, double empresa, const QString& estacao, QObject* donoPortas)
    : TLigacaoLinha(ambiente)
    , empresa_(empresa)
    , estacao_(estacao)
    , donoPortas_(donoPortas)
{
    // Only the texts are set here; parameters are bound at each opening, in Abrir,
    // CriaListaBalanca and the read step.
    Q_Aux.setSql(QStringLiteral("select id_pre_etiqueta, id_linha_producao, amostra, data_coleta_amostra\n"
                                "  from kavro_pcp.pre_etiqueta where id_pre_etiqueta = :id_pre_etiqueta"));
    Q_Balanca.setSql(sqlestacao::Q_Balanca());
    Q_ListaBalanca.setSql(sqlestacao::Q_ListaBalanca());
}

TLigacaoLeitorBalanca::~TLigacaoLeitorBalanca()
{
    // Main thread, like the ports' events: none reaches the holders after this.
    for (const QMetaObject::Connection& recepcao : recepcoes_)
        QObject::disconnect(recepcao);
    // This start's ports hang under the window; the next start makes its own, so these go with the
    // link (closed already), later on the main thread that owns them.
    for (const QPointer<QObject>& objeto : criados_)
        if (objeto)
            objeto->deleteLater();
}

// Every object made here is also noted in criados_, which the destructor uses to delete it. The
// QPointer turns null if the parent deletes the object first, so it is not deleted twice.
template <class T> T* TLigacaoLeitorBalanca::criar(QObject* pai)
{
    T* objeto = new T(pai);
    criados_.append(objeto);
    return objeto;
}

// ---- set-up

void TLigacaoLeitorBalanca::Abrir()
{
    ComPortLeitor = criar<platform::SerialPort>(donoPortas_);
    DataPacketLeitor = criar<platform::PacketFramer>(donoPortas_);
    // The handler captures this, while the framer belongs to donoPortas_ and can outlive the link;
    // the connection is kept so that the destructor can cut it.
    recepcoes_ << QObject::connect(DataPacketLeitor, &platform::PacketFramer::packet, DataPacketLeitor,
        [this](const QString& texto) { vRetornoComPortLeitor.set(platform::Trim(texto)); });

    Q_Balanca.close();
    Q_Balanca.paramByName(QStringLiteral("NOME_ESTACAO")).setAsString(estacao());
    Q_Balanca.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(empresa());
    Q_Balanca.open();
    // Without a scale record there is no peripheral to load, so the operator is told and the
    // construction ends before any scale port is made.
    if (Q_Balanca.isEmpty()) {
        advertir(QStringLiteral("ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique."));
        throw TThreadLeitura::ConstrucaoAbortada {};
    }

    // For a serial scale this port is only provisional: SetarConfiguracaoBalanca puts one from the
    // list in its place. The framer made next stays and is moved to that port.
    ComPortBalanca = criar<platform::SerialPort>(donoPortas_);
    DataPacketBalanca = criar<platform::PacketFramer>(donoPortas_);
    recepcoes_ << QObject::connect(DataPacketBalanca, &platform::PacketFramer::packet, DataPacketBalanca,
        [this](const QString& texto) { vRetornoComPortBalanca.set(platform::Trim(texto)); });
    ssClientBalanca = criar<platform::ClientSocket>(donoPortas_);
    recepcoes_ << QObject::connect(ssClientBalanca, &platform::ClientSocket::textReceived, ssClientBalanca,
        [this](const QString& texto) { vRetornossClientBalanca.set(texto); });
    objBalanca = std::make_unique<TBalanca>();

    // Q_Balanca stands on its first record, which alone decides the scale in use. It must stay
    // open and in place, because SetarConfiguracaoBalanca reads from it again.
    parametroPeriferico = CarregarParametrizacaoPeriferico(qint32(empresa()), estacao(),
        qint32(Q_Balanca.fieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).asInteger()));
    if (parametroPeriferico.TerminalSemPortaSerial != 0) {
        advertir(QStringLiteral("ATENÇÃO! Terminal sem porta serial configurada. Por favor verifique."));
        throw TThreadLeitura::ConstrucaoAbortada {};
    }
    // The order matters: SetarConfiguracaoBalanca indexes the list built here, and all of these
    // steps read parametroPeriferico, loaded above.
    CriaListaBalanca();
    SetarConfiguracaoLeitor();
    if (parametroPeriferico.TipoRotinaBalanca == QLatin1String("G"))
        SetarConfiguracaoBalancaGenerica();
    pesagemAtiva = false;
    SetarConfiguracaoBalanca();
}

void TLigacaoLeitorBalanca::CriaListaBalanca()
{
    // A second call keeps the list already built, so the ports in it are not made twice.
    if (FListaDeBalanca)
        return;
    FListaDeBalanca = std::make_unique<QList<QPointer<QObject>>>();
    Q_ListaBalanca.close();
    Q_ListaBalanca.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(qint64(empresa()));
    Q_ListaBalanca.paramByName(QStringLiteral("NOME_ESTACAO")).setAsString(estacao());
    Q_ListaBalanca.open();
    // INDICE later picks a port by its position in this list, so the query's order counts. If the
    // second of three records is of another kind, the third record's port lands at position 1, not
    // 2.
    for (Q_ListaBalanca.first(); !Q_ListaBalanca.eof(); Q_ListaBalanca.next()) {
        const TParametrizacaoPeriferico item = CarregarParametrizacaoPeriferico(qint32(empresa()), estacao(),
            qint32(Q_ListaBalanca.fieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).asInteger()));
        // A port of another kind adds nothing, so the positions of later ports shift by one.
        if (item.balancaComunicacao == QLatin1String("S"))
            FListaDeBalanca->append(criar<platform::SerialPort>(donoPortas_));
        else if (item.balancaComunicacao == QLatin1String("I"))
            FListaDeBalanca->append(criar<platform::ClientSocket>(donoPortas_));
    }
}

void TLigacaoLeitorBalanca::SetarConfiguracaoLeitor()
{
    ConfigurarPortaLeitor(ComPortLeitor, DataPacketLeitor, parametroPeriferico);
}

void TLigacaoLeitorBalanca::SetarConfiguracaoBalancaGenerica()
{
    // Copies the frame layout into the parser, so it has to run before the first frame is
    // processed. Several values are narrowed to 16 bits and must fit between -32768 and 32767.
    const TParametrizacaoPeriferico& p = parametroPeriferico;
    objBalanca->PosicaoCaracterEstabilizacao = qint16(p.PosicoesInicioEstab);
    objBalanca->CaracterPesoEstavel = p.CaracterEstab;
    objBalanca->PosicaoInicioPeso = qint16(p.PosicoesInicioPeso);
    objBalanca->TamanhoPeso = qint16(p.TamanhoString);
    objBalanca->CasasDecimaisPeso = qint16(p.NumeroDecimais);
    objBalanca->UtilizaEstabilizacaoBalanca = qint16(p.UtilizaEstabilizacaoBalanca);
    objBalanca->QuantidadeVerificacoesPeso = qint16(p.QuantidadeVerificacaoPeso);
    objBalanca->UtilizaProtocoloPrt1 = p.protocoloBalancaPrix == 1;
    objBalanca->TamanhoBuffer = qint16(p.TamanhoBuffer);
    objBalanca->CaracterInicioString = p.CaracterInicio;
}

void TLigacaoLeitorBalanca::SetarConfiguracaoBalanca()
{
    const QString comunicacao = parametroPeriferico.balancaComunicacao;
    if (comunicacao == QLatin1String("S")) {
        FecharPorta(ssClientBalanca);
        const qint64 indice = Q_Balanca.fieldByName(QStringLiteral("INDICE")).asInteger();
        // The range is tested first because QList::at requires a valid index. An entry that is a
        // network socket, or a port already deleted, also ends as null here, so all three cases
        // raise the same exception below.
        auto* porta = indice >= 0 && indice < FListaDeBalanca->size()
            ? qobject_cast<platform::SerialPort*>(FListaDeBalanca->at(int(indice)).data())
            : nullptr;
        if (!porta)
            throw std::out_of_range(
                QStringLiteral("List index out of bounds (%1)").arg(indice).toStdString());
        ComPortBalanca = porta;
        DataPacketBalanca->setComPort(porta);
        DataPacketBalanca->setStartString(caractere(parametroPeriferico.CaracterInicio));
        DataPacketBalanca->setStopString(caractere(parametroPeriferico.CaracterFim));
        // A port that is already open is closed first, so that the settings are applied to a
        // closed one.
        if (porta->connected())
            porta->close();
        ConfigurarPortaBalanca(porta, parametroPeriferico);
        parametroPeriferico.id_parametro_balanca_item
            = Q_Balanca.fieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).asFloat();
        DetectarPortaBalanca(parametroPeriferico, porta);
    } else if (comunicacao == QLatin1String("I") && !ssClientBalanca->active()) {
        // A socket that is already active skips this whole branch and keeps its connection and
        // settings.
        FecharPorta(ComPortBalanca);
        ConfigurarPortaBalanca(ssClientBalanca, parametroPeriferico);
        VerificarConexaoSocket(ssClientBalanca);
    }
}

void TLigacaoLeitorBalanca::DesconectarThread()
{
    // Cleared before the ports close: from here on LeituraGenerica gives nothing, so a weighing
    // still running keeps the reading it had.
    pesagemAtiva = false;
    FecharPorta(ComPortLeitor);
    FecharPorta(ComPortBalanca);
    FecharPorta(ssClientBalanca);
}

// ---- read step

// A box's weight is read after the box before it was finished: what the scale's holders and the
// parser still remember of that box is dropped, so a scale that falls silent or sends only invalid
// frames gives no weight instead of the last box's.
void TLigacaoLeitorBalanca::esquecerPesagemAnterior()
{
    vRetornoComPortBalanca.clear();
    vRetornossClientBalanca.clear();
    if (objBalanca)
        objBalanca->ReiniciarPesagem();
}

QString TLigacaoLeitorBalanca::LeituraLeitorBalanca()
{
    // The result tells the outcomes apart: empty on a stop, kLeituraZerada for a wrong length, the
    // bare code with vERRO set for a refused label or a missing weight, and code plus weight for a
    // good box. The port buffers are cleared on each of these ways out.
    TEstadoCaixa& caixa = ambiente_.caixaEmTrabalho();
    caixa.vERRO.clear();
    // A code read while the box before was in work is not this box's.
    vRetornoComPortLeitor.clear();
    esquecerPesagemAnterior();
    QString saida;
    const QString codigo = esperarCodigoLeitor();
    // esperarCodigoLeitor returns an empty code only on a stop, so vERRO stays empty here.
    if (codigo.isEmpty()) {
        limparBuffersPortas();
        return saida;
    }
    if (codigo.size() != kTamanhoCodigo) {
        caixa.vERRO = errosestacao::ERROR_0019 + QStringLiteral(": ") + codigo;
        limparBuffersPortas();
        return kLeituraZerada;
    }
    saida = codigo;
    // Positions count from 0, so this takes characters 9 to 18: nine characters, then 0000012345,
    // then six more give the number 12345.
    const QString numero = codigo.mid(9, 10);
    // A number that is not one is a missing pre-label, not a reason to stop the station.
    const auto idPreEtiqueta = platform::Format::instance().tryStrToFloat(numero);
    // Ten zeros would parse as a valid 0, so they are ruled out by text before the query runs.
    if (numero.isEmpty() || numero == QLatin1String("0000000000") || !idPreEtiqueta)
        caixa.vERRO = errosestacao::ERROR_0001;

    if (caixa.vERRO.isEmpty()) {
        Q_Aux.close();
        // An empty vERRO means the number was parsed, so the optional holds a value here.
        Q_Aux.paramByName(QStringLiteral("id_pre_etiqueta")).setAsFloat(*idPreEtiqueta);
        Q_Aux.open();
        if (Q_Aux.isEmpty())
            caixa.vERRO = errosestacao::ERROR_0004;
        else
            caixa.vLinhaProducao = qint32(Q_Aux.fieldByName(QStringLiteral("id_linha_producao")).asInteger());
    }
    if (caixa.vERRO.isEmpty() && ambiente_.abrirLinhaDaCaixa())
        vLimite = qint32(ambiente_.linhaDaCaixa().fieldByName(QStringLiteral("timeout_pesagem")).asInteger());
    // Tested again because the label query above may have set an error; the scale is then not
    // sampled at all.
    if (caixa.vERRO.isEmpty()) {
        const QString peso = pesar();
        if (peso.isEmpty()) {
            caixa.vERRO = errosestacao::ERROR_0002;
        } else {
            const auto& formato = platform::Format::instance();
            // The weight is multiplied by 1000 and added without padding: 12.5 appends 12500g, so
            // the length of the reading varies. The same formatter reads and writes the number,
            // which keeps the decimal separator consistent.
            saida = codigo + formato.floatToStr(formato.strToFloat(peso) * 1000) + QLatin1Char('g');
        }
    }
    limparBuffersPortas();
    return saida;
}

QString TLigacaoLeitorBalanca::esperarCodigoLeitor()
{
    platform::Guarded<QString>& leitor = vRetornoComPortLeitor;
    const platform::StopToken parada = ambiente_.parada();
    for (;;) {
        // The version is read before the text. A code arriving between the two lines then counts
        // as a change and ends the wait at once; the other way round it could sit unnoticed until
        // the timeout.
        std::uint64_t visto = leitor.version();
        const QString codigo = platform::Trim(leitor.get());
        // The text is looked at before the stop, so a code already received is still returned when
        // a stop is pending.
        if (!codigo.isEmpty())
            return codigo;
        if (parada.stop_requested())
            return {};
        leitor.waitChanged(visto, kEsperaLeitor, parada);
        ++despertares_;
    }
}

QString TLigacaoLeitorBalanca::pesar()
{
    // Must be set before the loop, since LeituraGenerica returns nothing while it is false.
    pesagemAtiva = true;
    ambiente_.sincronizarJanela();
    // A negative limit counts as 0. Even then the loop makes one pass, because the deadline is
    // tested only after the text has been looked at.
    const auto prazo = steady_clock::now() + milliseconds(qMax(vLimite, 0));
    const bool rede = parametroPeriferico.balancaComunicacao == QLatin1String("I");
    platform::Guarded<QString>& balanca
        = rede ? vRetornossClientBalanca : vRetornoComPortBalanca;
    const platform::StopToken parada = ambiente_.parada();
    Peso_Gravar = 0;
    QString leitura;
    // Taken before the first get, so text arriving in between ends the next wait instead of being
    // missed.
    std::uint64_t visto = balanca.version();
    for (;;) {
        const QString texto = balanca.get();
        QString quadro;
        if (rede) {
            objBalanca->UltimaLeituraBalanca = QDateTime::currentDateTime();
            quadro = objBalanca->geraStringLeitura(texto);
        } else {
            quadro = platform::Trim(texto);
        }
        // A pass without a valid frame (a partial network chunk, an invalid frame) keeps the reading
        // this box already has.
        if (const QString peso = quadro.isEmpty() ? QString() : LeituraGenerica(quadro); !peso.isEmpty())
            leitura = peso;
        const auto agora = steady_clock::now();
        if (agora >= prazo)
            break;
        // Unchanged scale text gives the same weight: wait for new text instead of sampling again.
        const bool novoTexto = balanca.waitChanged(
            visto, duration_cast<milliseconds>(prazo - agora) + milliseconds(1), parada);
        ++despertares_;
        // No new text means the time ran out or a stop came; either way the reading found so far
        // is returned, empty if there was none.
        if (!novoTexto)
            break;
    }
    pesagemAtiva = false;
    return leitura;
}

QString TLigacaoLeitorBalanca::LeituraGenerica(const QString& vString)
{
    QString saida;
    if (!pesagemAtiva)
        return saida;
    try {
        // This pause runs inside pesar's fixed deadline: at 200 ms a pass, a limit of 1000 ms
        // leaves room for about five frames. A stop cuts it short.
        if (parametroPeriferico.TempoEspera > 0) {
            platform::sleepUnlessStopped(milliseconds(parametroPeriferico.TempoEspera), ambiente_.parada());
            ++despertares_;
        }
        objBalanca->processarString(vString);
        // An invalid frame is no reading, never the weight the parser accepted before it.
        if (!objBalanca->StringProcessada)
            return saida;
        // Peso_Gravar changes only after a valid frame, so it keeps the last accepted weight when
        // a later frame is refused.
        Peso_Gravar = objBalanca->Peso();
        saida = platform::Format::instance().floatToStr(Peso_Gravar);
    } catch (const std::exception& e) {
        // The exception ends here with saida still empty, so pesar treats it like a pass without a
        // frame and goes on sampling.
        platform::UiService::instance().showMessage(
            QStringLiteral("Erro na Rotina de Pesagem Genérica. Erro:") + QString::fromUtf8(e.what()), {},
            platform::MsgIcon::Error, platform::MsgButtons::Ok);
    }
    return saida;
}

void TLigacaoLeitorBalanca::limparBuffersPortas()
{
    // The ports are objects of the main thread, so the read step has their buffers cleared there.
    // A port that is gone or closed is passed over, and the network socket is not touched.
    platform::MainThread::synchronize([this] {
        for (platform::SerialPort* porta : { ComPortLeitor.data(), ComPortBalanca.data() })
            if (porta && porta->connected())
                porta->clearBuffers(true, true);
    });
}
