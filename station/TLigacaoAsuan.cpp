// The Asuan line: the OPC set-up when the reading thread is built, the tag writes of the handshake
// and the read step that polls the data-ready tag.
#include "station/TLigacaoAsuan.h"

#include "devices/Rotinas.h"
#include "platform/Format.h"
#include "platform/Settings.h"
#include "platform/UiService.h"
#include "data/ErrosEstacao.h"
#include "station/SqlEstacao.h"
#include "station/TAmbienteLeitura.h"
#include "station/TClienteOPC.h"
#include "station/TEstadoCaixa.h"
#include "station/TSondagemOPC.h"
#include "station/TThreadLeitura.h"

#include <QCoreApplication>

namespace
{
const QString kConectando = QStringLiteral("Servidor OPC - conectando...");
const QString kReconectando = QStringLiteral("Servidor OPC sem resposta - reconectando...");

QString caminhoBiblioteca()
{
    return platform::Settings::instance()
        .value(QStringLiteral("opc/library"),
            QCoreApplication::applicationDirPath() + QStringLiteral("/libwtclient.so"))
        .toString();
}

QString textoPlc(const platform::db::Query& q, const char* campo)
{
    return q.fieldByName(QString::fromLatin1(campo)).asString();
}
} // namespace

TLigacaoAsuan::TLigacaoAsuan(TAmbienteLeitura& ambiente, double empresa, const QString& estacao)
    : TLigacaoLinha(ambiente)
    , empresa_(empresa)
    , estacao_(estacao)
{
    Q_ParametrosPLC.setSql(sqlestacao::Q_ParametrosPLC());
}

TLigacaoAsuan::~TLigacaoAsuan() = default;

// ---- set-up

void TLigacaoAsuan::abortarConfiguracaoOPC(const QString& erro, bool registrar)
{
    ambiente_.caixaEmTrabalho().vERRO = erro;
    if (registrar)
        ambiente_.registrarErroLinha(erro);
    // Without its tags the line has nothing to poll: the station stays stopped.
    throw TThreadLeitura::ConstrucaoAbortada {};
}

void TLigacaoAsuan::lerParametrosPLC()
{
    platform::db::Query& plc = Q_ParametrosPLC;
    plc.close();
    plc.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(empresa_);
    plc.paramByName(QStringLiteral("NOME_ESTACAO")).setAsString(estacao_);
    plc.open();
    if (plc.isEmpty())
        throw std::runtime_error("no PLC parameters for this station");
    TagServer = textoPlc(plc, "plc_tag_server");
    TagIdent = textoPlc(plc, "plc_tag_identificador");
    TagRead = textoPlc(plc, "plc_tag_read_item1");
    TagWrite = textoPlc(plc, "plc_tag_write_item1");
}

void TLigacaoAsuan::ConfigurarOPC()
{
    QtdeTagLeitura = TClienteOPC::kUltimoSlotDados;
    ClienteOPC = std::make_unique<TClienteOPC>();
    try {
        ClienteOPC->carregar(caminhoBiblioteca());
        lerParametrosPLC();
    } catch (const std::exception& e) {
        ambiente_.Monitoragem(QStringLiteral("ERRO: ") + QString::fromUtf8(e.what()));
        abortarConfiguracaoOPC(errosestacao::ERROR_9994, true);
    }
    conectando_ = true;
}

void TLigacaoAsuan::ConectarOPC()
{
    // The window and the log show the connect under way; it may take the library's whole deadline.
    ambiente_.estadoLigacaoMudou();
    ConectarServidorOPC(TagServer);
    if (ambiente_.parada().stop_requested())
        throw TThreadLeitura::ConstrucaoAbortada {};
    AdicionarItemOPC(TagWrite, TClienteOPC::kSlotPronto);
    AdicionarItemOPC(TagIdent, TClienteOPC::kSlotDadosProntos);
    // The data tags are named after their base name; there is none to build them from.
    if (TagRead.isEmpty())
        abortarConfiguracaoOPC(errosestacao::ERROR_9993, true);
    for (int slot = 0; slot <= QtdeTagLeitura; ++slot)
        AdicionarItemOPC(TagRead + QLatin1Char('[') + QString::number(slot) + QLatin1Char(']'), slot);
    conectando_ = false;
}

void TLigacaoAsuan::ConectarServidorOPC(const QString& servidor)
{
    if (ClienteOPC->conectar(servidor) && ClienteOPC->grupoCriado())
        return;
    if (ambiente_.parada().stop_requested())
        throw TThreadLeitura::ConstrucaoAbortada {}; // a stop that closed the connection: no failure
    platform::UiService::instance().showMessage(errosestacao::ERROR_9995, rotinas::kCaptionAdvertencia,
        platform::MsgIcon::Warning, platform::MsgButtons::Ok);
    abortarConfiguracaoOPC(errosestacao::ERROR_9995, false);
}

void TLigacaoAsuan::AdicionarItemOPC(const QString& tag, int slot)
{
    if (ClienteOPC->adicionarItem(tag, slot))
        return;
    if (ambiente_.parada().stop_requested())
        throw TThreadLeitura::ConstrucaoAbortada {}; // a stop that closed the connection: no failure
    abortarConfiguracaoOPC(errosestacao::ERROR_9996, true);
}

// ---- handshake

void TLigacaoAsuan::EscreverItemOPC(const QString& tag, int slot, const QString& valor)
{
    // A server never reached has no tags to write to.
    if (!ClienteOPC || !ClienteOPC->conectado())
        return;
    if (!ClienteOPC->escrever(slot, valor))
        ambiente_.Monitoragem(QStringLiteral("ERRO: escrita de \"") + valor + QStringLiteral("\" em ") + tag);
}

void TLigacaoAsuan::Aguardando()
{
    // A lost server hears it once it answers again; a stopped station is not ready, even when the
    // box in work ends after the stop.
    std::lock_guard<std::mutex> lock(prontidao_);
    if (servidorPerdido_ || parada_)
        return;
    EscreverItemOPC(TagWrite, TClienteOPC::kSlotPronto, QStringLiteral("1"));
    ambiente_.Monitoragem(QStringLiteral("DSR: ") + TagWrite + QStringLiteral(" = 1"));
}

void TLigacaoAsuan::Sincronizar()
{
    EscreverItemOPC(TagWrite, TClienteOPC::kSlotPronto, QStringLiteral("0"));
    ambiente_.Monitoragem(QStringLiteral("DSR: ") + TagWrite + QStringLiteral(" = 0"));
    EscreverItemOPC(TagIdent, TClienteOPC::kSlotDadosProntos, QStringLiteral("0"));
    ambiente_.Monitoragem(QStringLiteral("DTR: ") + TagRead + QStringLiteral(" = 0"));
}

QString TLigacaoAsuan::textoAguardando() const
{
    if (conectando_)
        return kConectando;
    return servidorPerdido_ ? kReconectando : QStringLiteral("ERP Disponível - Aguardando Retorno...");
}

void TLigacaoAsuan::PararEstacao()
{
    std::lock_guard<std::mutex> lock(prontidao_);
    parada_ = true;
    EscreverItemOPC(TagWrite, TClienteOPC::kSlotPronto, QStringLiteral("0"));
}

void TLigacaoAsuan::DesconectarThread()
{
    if (ClienteOPC)
        ClienteOPC->desconectar();
}

// ---- read step

void TLigacaoAsuan::aguardar()
{
    if (!platform::sleepUnlessStopped(ClienteOPC->sondagem.intervalo(), ambiente_.parada()))
        ++despertares_;
}

QString TLigacaoAsuan::LeituraAsuan()
{
    TEstadoCaixa& caixa = ambiente_.caixaEmTrabalho();
    caixa.vERRO.clear();
    TSondagemOPC& sondagem = ClienteOPC->sondagem;
    // An idle line logs what changes, not every poll.
    if (sondagem.inicioEspera()) {
        ambiente_.Monitoragem(QStringLiteral("Inicio GetValue"));
        ambiente_.Monitoragem(QStringLiteral(
            "Info: Aguardando DTR = 1 para inciar leitura da tag's \"GetValue myitemdata99\""));
    }
    // A read that fails because the stop closed the connection is no box and no error. A failure
    // that lasts is reported when it starts, and polls back off until it ends.
    auto falha = [&](const QString& erro) {
        if (ClienteOPC->conectado() && !ambiente_.parada().stop_requested() && sondagem.falhou(erro))
            reportarFalhaOPC(erro);
        aguardar();
        return QString();
    };
    const auto dtr = ClienteOPC->ler(TClienteOPC::kSlotDadosProntos);
    if (!dtr)
        return falha(errosestacao::ERROR_9996);
    if (sondagem.falha() == errosestacao::ERROR_9996) {
        sondagem.recuperou();
        ambiente_.Monitoragem(QStringLiteral("Servidor OPC respondeu: conexão restabelecida"));
        // A restarted server has forgotten that the station is ready; the window shows it waiting.
        servidorPerdido_ = false;
        Aguardando();
        ambiente_.estadoLigacaoMudou();
    }
    if (sondagem.dtrMudou(*dtr))
        ambiente_.Monitoragem(QStringLiteral("Valor DTR = ") + *dtr);

    QString leitura;
    if (*dtr == QLatin1String("1")) {
        ambiente_.Monitoragem(QStringLiteral("Try Balança DATA"));
        const auto dados = LerDados(true);
        if (!dados)
            return falha(errosestacao::ERROR_9997);
        // The tags are read one by one: a controller changing them meanwhile would give a mix of two
        // boxes, so a reading counts only when a second pass finds the same text.
        const auto confirmacao = LerDados(false);
        if (!confirmacao)
            return falha(errosestacao::ERROR_9997);
        leitura = *dados == *confirmacao ? *dados : QString();
        if (*dados != *confirmacao)
            ambiente_.Monitoragem(QStringLiteral("Tag's alteradas durante a leitura: lidas de novo"));
        sondagem.recuperou();
        ambiente_.Monitoragem(QStringLiteral("String Lida Atual = ") + leitura);
        ambiente_.Monitoragem(QStringLiteral("FStringAnterior = ") + FStringAnterior);
        // The acknowledge is queued: the controller may still show the box just taken.
        if (leitura == FStringAnterior)
            leitura.clear();
        ambiente_.Monitoragem(QStringLiteral("Valor Retorno Balanca: ") + leitura);
    } else {
        sondagem.recuperou(); // a box whose data could not be read is gone
    }
    if (leitura.isEmpty())
        aguardar();
    else
        sondagem.caixaLida();
    return leitura;
}

// The reading in the data tags; nothing when a tag cannot be read or holds no character code.
std::optional<QString> TLigacaoAsuan::LerDados(bool monitorar)
{
    QString leitura;
    bool fim = false;
    for (int slot = 0; slot <= QtdeTagLeitura; ++slot) {
        const auto valor = ClienteOPC->ler(slot);
        const auto codigo = valor ? platform::Format::instance().tryStrToInt(*valor) : std::nullopt;
        if (!codigo || *codigo < 0 || *codigo > 0xFFFF)
            return std::nullopt;
        // Code 0 pads a reading shorter than the 32 tags: the text ends there.
        fim = fim || *codigo == 0;
        if (!fim)
            leitura += QChar(char16_t(*codigo));
        if (monitorar)
            ambiente_.Monitoragem(QStringLiteral("\"GetValue myitemdata") + QString::number(slot)
                + QStringLiteral("\" : valor retornado ") + *valor);
    }
    return leitura;
}

void TLigacaoAsuan::reportarFalhaOPC(const QString& erro)
{
    if (erro != errosestacao::ERROR_9996) {
        ambiente_.caixaEmTrabalho().vERRO
            = erro; // a box that cannot be read: its error record, through the main loop
        return;
    }
    // The server is gone: no box, so one record without an error label, and one state in the window
    // and the log until it answers again.
    ambiente_.registrarErroLinha(erro);
    servidorPerdido_ = true;
    ambiente_.estadoLigacaoMudou();
}
