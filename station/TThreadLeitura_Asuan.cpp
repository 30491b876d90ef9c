// Lines whose controller is reached over OPC (Asuan): the OPC set-up of the thread's constructor,
// the tag writes of the handshake and the read step that polls the data-ready tag.
#include "devices/Rotinas.h"
#include "platform/Format.h"
#include "platform/Settings.h"
#include "platform/UiService.h"
#include "platform/db/DbError.h"
#include "station/ErrosEstacao.h"
#include "station/TClienteOPC.h"
#include "station/TSondagemOPC.h"
#include "station/TF_ProducaoAutomatizada.h"
#include "station/TThreadLeitura.h"

#include <QCoreApplication>
#include <QLineEdit>

namespace
{
constexpr int kSlotEscrita = 98;
constexpr int kSlotIdentificador = 99;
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

void TThreadLeitura::abortarConfiguracaoOPC(const QString& erro, bool registrar)
{
    caixa.vERRO = erro;
    janela_->vErroThread = true;
    janela_->vReiniciaThread = false;
    if (registrar) {
        registrarErroOPC(erro);
        janela_->btnatualizarClick();
    }
    // Without its tags the line has nothing to poll: the station stays stopped.
    throw ConstrucaoAbortada {};
}

void TThreadLeitura::lerParametrosPLC()
{
    platform::db::Query& plc = janela_->Q_ParametrosPLC;
    plc.close();
    plc.paramByName(QStringLiteral("codigo_empresa"))
        .setAsFloat(janela_->Q_Empresa.fieldByName(QStringLiteral("codigo_empresa")).asFloat());
    plc.paramByName(QStringLiteral("NOME_ESTACAO")).setAsString(janela_->edtestacao->text());
    plc.open();
    if (plc.isEmpty())
        throw std::runtime_error("no PLC parameters for this station");
    TagServer = textoPlc(plc, "plc_tag_server");
    TagIdent = textoPlc(plc, "plc_tag_identificador");
    TagRead = textoPlc(plc, "plc_tag_read_item1");
    TagWrite = textoPlc(plc, "plc_tag_write_item1");
}

void TThreadLeitura::ConfigurarOPC()
{
    ClienteOPC = std::make_unique<TClienteOPC>();
    try {
        ClienteOPC->carregar(caminhoBiblioteca());
        lerParametrosPLC();
    } catch (const std::exception& e) {
        janela_->Monitoragem(QStringLiteral("ERRO: ") + QString::fromUtf8(e.what()));
        abortarConfiguracaoOPC(errosestacao::ERROR_9994, true);
    }
    ConectarServidorOPC(TagServer);
    AdicionarItemOPC(TagWrite, kSlotEscrita);
    AdicionarItemOPC(TagIdent, kSlotIdentificador);
    // The data tags are named after their base name; there is none to build them from.
    if (TagRead.isEmpty())
        abortarConfiguracaoOPC(errosestacao::ERROR_9993, true);
    for (int slot = 0; slot <= QtdeTagLeitura; ++slot)
        AdicionarItemOPC(TagRead + QLatin1Char('[') + QString::number(slot) + QLatin1Char(']'), slot);
}

void TThreadLeitura::ConectarServidorOPC(const QString& servidor)
{
    if (ClienteOPC->conectar(servidor) && ClienteOPC->grupoCriado())
        return;
    platform::UiService::instance().showMessage(errosestacao::ERROR_9995, rotinas::kCaptionAdvertencia,
        platform::MsgIcon::Warning, platform::MsgButtons::Ok);
    janela_->IniciarPararProcesso(0);
    abortarConfiguracaoOPC(errosestacao::ERROR_9995, false);
}

void TThreadLeitura::AdicionarItemOPC(const QString& tag, int slot)
{
    if (!ClienteOPC->adicionarItem(tag, slot))
        abortarConfiguracaoOPC(errosestacao::ERROR_9996, true);
}

void TThreadLeitura::EscreverItemOPC(const QString& tag, int slot, const QString& valor)
{
    if (vEsteira != QLatin1String("Asuan") || !ClienteOPC)
        return;
    if (!ClienteOPC->escrever(slot, valor))
        janela_->Monitoragem(QStringLiteral("ERRO: escrita de \"") + valor + QStringLiteral("\" em ") + tag);
}

QString TThreadLeitura::LeituraAsuan()
{
    caixa.vERRO.clear();
    TSondagemOPC& sondagem = ClienteOPC->sondagem;
    // An idle line logs what changes, not every poll.
    if (sondagem.inicioEspera()) {
        janela_->Monitoragem(QStringLiteral("Inicio GetValue"));
        janela_->Monitoragem(
            QStringLiteral("Info: Aguardando DTR = 1 para inciar leitura da tag's \"GetValue myitemdata99\""));
    }
    auto aguardar = [this, &sondagem] {
        if (!sleepUnlessTerminated(sondagem.intervalo()))
            ++despertares_;
    };
    // A read that fails because the stop closed the connection is no box and no error. A failure
    // that lasts is reported when it starts, and polls back off until it ends.
    auto falha = [&](const QString& erro) {
        if (ClienteOPC->conectado() && !terminated() && sondagem.falhou(erro))
            reportarFalhaOPC(erro);
        aguardar();
        return QString();
    };
    const auto dtr = ClienteOPC->ler(kSlotIdentificador);
    if (!dtr)
        return falha(errosestacao::ERROR_9996);
    if (sondagem.falha() == errosestacao::ERROR_9996) {
        sondagem.recuperou();
        janela_->Monitoragem(QStringLiteral("Servidor OPC respondeu: conexão restabelecida"));
        // A restarted server has forgotten that the station is ready; the window shows it waiting.
        platform::Thread::queue([this] { Aguardando(); });
    }
    if (sondagem.dtrMudou(*dtr))
        janela_->Monitoragem(QStringLiteral("Valor DTR = ") + *dtr);

    QString leitura;
    if (*dtr == QLatin1String("1")) {
        janela_->Monitoragem(QStringLiteral("Try Balança DATA"));
        bool fim = false;
        for (int slot = 0; slot <= QtdeTagLeitura; ++slot) {
            const auto valor = ClienteOPC->ler(slot);
            const auto codigo = valor ? platform::Format::instance().tryStrToInt(*valor) : std::nullopt;
            if (!codigo || *codigo < 0 || *codigo > 0xFFFF)
                return falha(errosestacao::ERROR_9997);
            // Code 0 pads a reading shorter than the 32 tags: the text ends there.
            fim = fim || *codigo == 0;
            if (!fim)
                leitura += QChar(char16_t(*codigo));
            janela_->Monitoragem(QStringLiteral("\"GetValue myitemdata") + QString::number(slot)
                + QStringLiteral("\" : valor retornado ") + *valor);
        }
        sondagem.recuperou();
        janela_->Monitoragem(QStringLiteral("String Lida Atual = ") + leitura);
        janela_->Monitoragem(QStringLiteral("FStringAnterior = ") + FStringAnterior);
        // The acknowledge is queued: the controller may still show the box just taken.
        if (leitura == FStringAnterior)
            leitura.clear();
        janela_->Monitoragem(QStringLiteral("Valor Retorno Balanca: ") + leitura);
    } else {
        sondagem.recuperou(); // a box whose data could not be read is gone
    }
    if (leitura.isEmpty())
        aguardar();
    else
        sondagem.caixaLida();
    return leitura;
}

void TThreadLeitura::reportarFalhaOPC(const QString& erro)
{
    if (erro != errosestacao::ERROR_9996) {
        caixa.vERRO = erro; // a box that cannot be read: its error record, through the main loop
        return;
    }
    // The server is gone: no box, so one record without an error label, and one state in the window
    // and the log until it answers again.
    registrarErroOPC(erro);
    caixa.vERRO.clear();
    platform::Thread::queue([this] {
        FEdit->setText(kReconectando);
        ExecutaBotaoAtualizar();
    });
}

void TThreadLeitura::registrarErroOPC(const QString& erro)
{
    caixa.vERRO = erro;
    const double linha = caixa.vLinhaProducao != 0 ? double(caixa.vLinhaProducao) : linhaSelecionada();
    InsereProducaoAutomatica(ProximoIdProducaoAutomatica(), linha);
    janela_->Monitoragem(QStringLiteral("Registro de erro: ") + caixa.vERRO);
}
