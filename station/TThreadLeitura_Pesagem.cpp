// The read step of a reader-and-scale line: the reader's code, the pre-label and its line, and the
// weight sampled for the line's weighing time.
#include "platform/Format.h"
#include "platform/SerialPort.h"
#include "platform/Text.h"
#include "platform/UiService.h"
#include "station/ErrosEstacao.h"
#include "station/TF_ProducaoAutomatizada.h"
#include "station/TThreadLeitura.h"

#include <QDateTime>
#include <chrono>

using namespace std::chrono;

namespace
{
constexpr int kTamanhoCodigo = 25;
// A waiting reader is checked at least this often; new data and a stop wake it at once.
constexpr milliseconds kEsperaLeitor { 1000 };
const QString kLeituraZerada = QString(29, QLatin1Char('0')) + QLatin1Char('g');

// A box's weight is read after the box before it was finished: what the scale's holders and the
// parser still remember of that box is dropped, so a scale that falls silent or sends only invalid
// frames gives no weight instead of the last box's.
void esquecerPesagemAnterior(TF_ProducaoAutomatizada& janela, TBalanca* balanca)
{
    janela.vRetornoComPortBalanca.clear();
    janela.vRetornossClientBalanca.clear();
    if (balanca)
        balanca->ReiniciarPesagem();
}
} // namespace

QString TThreadLeitura::LeituraLeitorBalanca()
{
    caixa.vERRO.clear();
    esquecerPesagemAnterior(*janela_, objBalanca.get());
    QString saida;
    const QString codigo = esperarCodigoLeitor();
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
    const QString numero = codigo.mid(9, 10);
    // A number that is not one is a missing pre-label, not a reason to stop the station.
    const auto idPreEtiqueta = platform::Format::instance().tryStrToFloat(numero);
    if (numero.isEmpty() || numero == QLatin1String("0000000000") || !idPreEtiqueta)
        caixa.vERRO = errosestacao::ERROR_0001;

    if (caixa.vERRO.isEmpty()) {
        Q_Aux->close();
        Q_Aux->setSql(
            QStringLiteral("select id_pre_etiqueta, id_linha_producao, amostra, data_coleta_amostra\n"
                           "  from kavro_pcp.pre_etiqueta where id_pre_etiqueta = :id_pre_etiqueta"));
        Q_Aux->paramByName(QStringLiteral("id_pre_etiqueta")).setAsFloat(*idPreEtiqueta);
        Q_Aux->open();
        if (Q_Aux->isEmpty())
            caixa.vERRO = errosestacao::ERROR_0004;
        else
            caixa.vLinhaProducao
                = qint32(Q_Aux->fieldByName(QStringLiteral("id_linha_producao")).asInteger());
    }
    if (caixa.vERRO.isEmpty() && abrirLinhaDaCaixa())
        vLimite = qint32(Q_LinhaProducao->fieldByName(QStringLiteral("timeout_pesagem")).asInteger());
    if (caixa.vERRO.isEmpty()) {
        const QString peso = pesar();
        if (peso.isEmpty()) {
            caixa.vERRO = errosestacao::ERROR_0002;
        } else {
            const auto& formato = platform::Format::instance();
            saida = codigo + formato.floatToStr(formato.strToFloat(peso) * 1000) + QLatin1Char('g');
        }
    }
    limparBuffersPortas();
    return saida;
}

QString TThreadLeitura::esperarCodigoLeitor()
{
    platform::Guarded<QString>& leitor = janela_->vRetornoComPortLeitor;
    for (;;) {
        std::uint64_t visto = leitor.version();
        const QString codigo = platform::Trim(leitor.get());
        if (!codigo.isEmpty())
            return codigo;
        if (terminated())
            return {};
        leitor.waitChanged(visto, kEsperaLeitor, stopToken());
        ++despertares_;
    }
}

QString TThreadLeitura::pesar()
{
    pesagemAtiva = true;
    platform::Thread::queue([this] { Sincronizar(); });
    const auto prazo = steady_clock::now() + milliseconds(qMax(vLimite, 0));
    const bool rede = parametroPeriferico.balancaComunicacao == QLatin1String("I");
    platform::Guarded<QString>& balanca
        = rede ? janela_->vRetornossClientBalanca : janela_->vRetornoComPortBalanca;
    Peso_Gravar = 0;
    QString leitura;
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
            visto, duration_cast<milliseconds>(prazo - agora) + milliseconds(1), stopToken());
        ++despertares_;
        if (!novoTexto)
            break;
    }
    pesagemAtiva = false;
    return leitura;
}

QString TThreadLeitura::LeituraGenerica(const QString& vString)
{
    QString saida;
    if (!pesagemAtiva)
        return saida;
    try {
        if (parametroPeriferico.TempoEspera > 0) {
            sleepUnlessTerminated(milliseconds(parametroPeriferico.TempoEspera));
            ++despertares_;
        }
        objBalanca->processarString(vString);
        // An invalid frame is no reading, never the weight the parser accepted before it.
        if (!objBalanca->StringProcessada)
            return saida;
        Peso_Gravar = objBalanca->Peso();
        saida = platform::Format::instance().floatToStr(Peso_Gravar);
    } catch (const std::exception& e) {
        platform::UiService::instance().showMessage(
            QStringLiteral("Erro na Rotina de Pesagem Genérica. Erro:") + QString::fromUtf8(e.what()), {},
            platform::MsgIcon::Error, platform::MsgButtons::Ok);
    }
    return saida;
}

void TThreadLeitura::limparBuffersPortas()
{
    emJanela([this] {
        for (platform::SerialPort* porta : { ComPortLeitor.data(), ComPortBalanca.data() })
            if (porta && porta->connected())
                porta->clearBuffers(true, true);
    });
}
