/*
 * Runs one label request on its own thread, from the box number through validation, lot entry and
 * printing to the window refresh. CriarEtq starts the thread and hands back the end signal;
 * execute takes the port section when needed, calls IniciaProcesso once and then ProduzEtiqueta
 * per label. validouEtq carries the verdict from step to step, so their order matters: a label is
 * stored after it validates and printed after it is stored. Failures gather in motivoFalha_, and
 * FalhaDaImpressao turns that and the printed count into what the end signal tells the caller.
 */
#include "labels/TGeraEtiquetaTesteira.h"

#include "dialogs/U_MensagemPadrao.h"
#include "labels/GeraNumeroCaixa.h"
#include "labels/LogEtiqueta.h"
#include "labels/SecaoImpressaoPorta.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "platform/db/Query.h"

#include <mutex>

using platform::db::Query;

namespace
{

// Runs a window step (on the window thread); a step's failure never stops the labels.
template <class Passo> void passoDaJanela(Passo passo)
{
    try {
        passo();
    } catch (const std::exception& e) {
        qCDebug(lcEtiqueta) << "window step failed:" << e.what();
    }
}

// Tells the window of the run's progress; a call that is not set or fails never stops the labels.
template <class Aviso, class... Valores> void avisa(const Aviso& aviso, const Valores&... valores)
{
    if (!aviso)
        return;
    try {
        aviso(valores...);
    } catch (const std::exception& e) {
        qCDebug(lcEtiqueta) << "progress call failed:" << e.what();
    }
}

void reabre(Query* q)
{
    if (!q)
        return;
    // Closing first makes open() run the statement again and fetch current rows; its exceptions
    // are left to passoDaJanela.
    q->close();
    q->open();
}

} // namespace

platform::EndSignal TGeraEtiquetaTesteira::CriarEtq(const TEtiqueta& etq, bool etqInterna)
{
    auto* thread = new TGeraEtiquetaTesteira(etq, etqInterna);
    // Copied before start(): the thread frees itself when it ends, so the pointer must not be used
    // after that call.
    platform::EndSignal fim = thread->FprocessoTerminado;
    thread->start();
    return fim;
}

TGeraEtiquetaTesteira::TGeraEtiquetaTesteira(const TEtiqueta& etq, bool etqInterna)
    : etiqueta(etq)
{
    listaLoteAbate_.reset(etiqueta.listaLoteAbate);
    if (etqInterna) {
        etiqueta.etiquetaInterna = true;
        // A request for 50 internal labels becomes one pass with quantidadeEtiquetasInternas at
        // 50.
        quantidadeEtiquetasInternas = etiqueta.qtdEtiquetas;
        etiqueta.qtdEtiquetas = 1;
    } else {
        etiqueta.Q_ParametrosAdicionais = nullptr;
        etiqueta.atualizarQuantidadeEtiquetasInternasImpressas = false;
        etiqueta.etiquetaInterna = false;
    }
    dataBaseNameThread = platform::Trim(etiqueta.dataBaseName);
    if (dataBaseNameThread.isEmpty())
        dataBaseNameThread = QStringLiteral("data_base");
    setFreeOnTerminate(true);
}

TGeraEtiquetaTesteira::~TGeraEtiquetaTesteira() = default;

// The locals unwind in reverse: the port section is released, then the stop callback is withdrawn,
// then the end is signalled. A late stop thus cannot call terminate() on a thread object that has
// freed itself.
void TGeraEtiquetaTesteira::execute()
{
    // Declared first, so it fires last: the section is left before the caller learns of the end.
    struct Fim {
        TGeraEtiquetaTesteira& run;
        ~Fim() { run.FprocessoTerminado.set(run.FalhaDaImpressao()); }
    } fim { *this };
    // The caller's stop (its deadline passed) is this run's terminate request.
    const std::stop_callback parada(etiqueta.impressao.stopToken(), [this] { terminate(); });
    std::unique_lock<platform::CriticalSection> porta(SecaoImpressaoPorta(), std::defer_lock);
    if (!etiqueta.usaSpoolImpressora)
        porta.lock();
    try {
        IniciaProcesso();
        // A stop is looked at between labels here, so a label already begun runs on until one of
        // its own steps ends it.
        for (int i = 0; i < etiqueta.qtdEtiquetas && !terminated(); ++i)
            ProduzEtiqueta();
    } catch (const FimDoProcesso&) {
    } catch (const std::exception& e) {
        qCWarning(lcEtiqueta) << "label run ended by an error:" << e.what();
        // An earlier reason already told to the operator wins over the exception that followed it.
        if (motivoFalha_.isEmpty())
            motivoFalha_ = QString::fromUtf8(e.what());
    } catch (...) {
        qCWarning(lcEtiqueta) << "label run ended by an unknown error";
    }
}

QString TGeraEtiquetaTesteira::FalhaDaImpressao() const
{
    // Counts labels, not errors: 3 printed of 3 gives an empty text even if a message was recorded
    // on the way, 2 of 3 gives a reason. A request that does not ask for printing has no failure
    // to report.
    if (!etiqueta.imprimeTesteira || etiquetasImpressas_ >= etiqueta.qtdEtiquetas)
        return {};
    if (!motivoFalha_.isEmpty())
        return motivoFalha_;
    return terminated() ? QStringLiteral("impressão interrompida") : QStringLiteral("etiqueta não impressa");
}

void TGeraEtiquetaTesteira::IniciaProcesso()
{
    etiqueta.iteracaoEtiquetas = 0;
    IniciaStatus();
    if (etiqueta.qtdEtiquetas < 1)
        etiqueta.qtdEtiquetas = 1;
    IniciaProgresso();
}

void TGeraEtiquetaTesteira::ProduzEtiqueta()
{
    // Counts from 1 before the number test below: with 3 labels and "A1" handed over, the first
    // keeps "A1" and the second and third get new numbers.
    ++etiqueta.iteracaoEtiquetas;
    // The first label keeps the number the caller handed over; each further label takes a new one.
    if (etiqueta.numeroCaixa.toUpper() != QLatin1String("ISENTO")
        && (etiqueta.numeroCaixa.isEmpty() || etiqueta.iteracaoEtiquetas > 1))
        etiqueta.numeroCaixa = GeraNumeroCaixa(etiqueta.idLinhaProducao, etiqueta.codigoFabricaCodBar,
            CodigoFabricaSeFalhar::Mantem, dataBaseNameThread);

    // Reset per label, so the refusal of one does not carry over to the next.
    validouEtq = true;
    etiqueta.retornoValidacaoTesteira = true;
    if (etiqueta.validaTesteira) {
        ValidaEtiqueta();
        if (etiqueta.etiquetaRetornoMateriaPrima) {
            // Taken off after ValidaEtiqueta has run, so the check sees the balance before this
            // label: 100 with pesoLiquido 25 leaves 75 for the next.
            etiqueta.pesoRetornoMateriaPrima -= etiqueta.pesoLiquido;
            etiqueta.qtdeEtiquetaRetorno -= 1;
            // Ends the run quietly through execute's own catch, where other refusals just move on
            // to the next label.
            if (!validouEtq)
                throw FimDoProcesso {};
        }
    }
    if (validouEtq && etiqueta.geraLoteEntrada) {
        etiqueta.producao = 1;
        InsereLoteEntrada();
    }
    if (etiqueta.atualizaLoteAbate == 1)
        GravaLoteAbate();
    // Without its shelf slot the new lot entry has been undone: its label must not go out.
    if (validouEtq && etiqueta.atualizaPrateleira && !OcupaPrateleira() && etiqueta.geraLoteEntrada)
        validouEtq = false;
    if (validouEtq && etiqueta.imprimeTesteira && ImprimeComSegundaVia())
        ++etiquetasImpressas_;
    etiqueta.retornoValidacaoTesteira = validouEtq;

    AtualizaJanela();
    if (validouEtq && (etiquetaImpressa || !etiqueta.imprimeTesteira))
        ConfirmaPesagem();
    else
        etiqueta.retornoValidacaoTesteira = etiquetaImpressa;
}

bool TGeraEtiquetaTesteira::ImprimeComSegundaVia()
{
    // The mark is set before printing and taken back on either way of failing, a false result or
    // an exception.
    if (etiqueta.seta2ViaImpressa) {
        MarcaSegundaVia(1);
        Query q(dataBaseNameThread);
        q.setSql(QStringLiteral(
            "INSERT INTO KAVRO_PCP.SEGUNDA_VIA (ID_LOTE_ENTRADA, ID_MOTIVO_SEGUNDA_VIA, ESTACAO)\n"
            "VALUES (:ID_LOTE_ENTRADA, :ID_MOTIVO_SEGUNDA_VIA, :ESTACAO)"));
        q.paramByName(QStringLiteral("ID_LOTE_ENTRADA")).setAsFloat(etiqueta.idLoteEntrada.toDouble());
        q.paramByName(QStringLiteral("ID_MOTIVO_SEGUNDA_VIA"))
            .setAsFloat(etiqueta.idMotivoSegundaVia.toDouble());
        q.paramByName(QStringLiteral("ESTACAO")).setAsString(etiqueta.nomeTerminal);
        q.execSql();
    }
    bool impressa = false;
    try {
        // Short-circuits: the secondary layout is not tried when the primary fails, and one
        // failure makes the whole label count as not printed.
        impressa = ImprimeEtiqueta(false) && ImprimeEtiqueta(true);
    } catch (...) {
        // A missing layout or a database error ends the run, yet the copy was still not printed.
        if (etiqueta.seta2ViaImpressa)
            MarcaSegundaVia(0);
        throw;
    }
    if (!impressa && etiqueta.seta2ViaImpressa)
        MarcaSegundaVia(0);
    return impressa;
}

// Finds the lot entry by box number, so it must run while numeroCaixa is still that of the label
// being copied.
void TGeraEtiquetaTesteira::MarcaSegundaVia(int valor)
{
    Query q(dataBaseNameThread);
    q.setSql(QStringLiteral(
        "UPDATE KAVRO_PCP.LOTE_ENTRADA SET SEGUNDA_VIA = :SEGUNDA_VIA WHERE NUMERO_CAIXA = :NUMERO_CAIXA"));
    q.paramByName(QStringLiteral("SEGUNDA_VIA")).setAsInteger(valor);
    q.paramByName(QStringLiteral("NUMERO_CAIXA")).setAsString(etiqueta.numeroCaixa);
    q.execSql();
}

void TGeraEtiquetaTesteira::AtualizaJanela()
{
    AvancaProgresso();
    MostraEtiquetasImpressas();
    // One trip to the window thread for the four, and none when the caller gave no window grid:
    // the box's reply waits for this run, and each trip waits for whatever that thread is doing.
    if (!etiqueta.Q_Rastreabilidade && !etiqueta.Q_Resumo && !etiqueta.Q_BuscaPallet && !etiqueta.Q_SaldoProducao)
        return;
    platform::Thread::synchronize([this] {
        passoDaJanela([this] { AtualizaRastreabilidade(); });
        passoDaJanela([this] { AtualizaResumo(); });
        passoDaJanela([this] { AtualizaPallet(); });
        passoDaJanela([this] { AtualizaSaldoProducao(); });
    });
}

void TGeraEtiquetaTesteira::ConfirmaPesagem()
{
    MostraConfirmacaoPesagem(true);
    // Milliseconds, 800 when unset; zero, a negative value or text that is no number skips the
    // pause.
    const int pausa
        = platform::Settings::instance().value(QStringLiteral("station/label_pause_ms"), 800).toInt();
    if (pausa > 0)
        sleepUnlessTerminated(std::chrono::milliseconds(pausa));
    MostraConfirmacaoPesagem(false);
}

void TGeraEtiquetaTesteira::MostraMensagem(const QString& mensagem, int tamanhoFonte, bool somErro)
{
    // Only the first message with the error sound becomes the reason; this comes before the stop
    // test so a stopped run records it too.
    if (somErro && motivoFalha_.isEmpty())
        motivoFalha_ = mensagem;
    // A stopped run's caller reports it; a dialog now would only hold the next label's port.
    if (terminated()) {
        qCWarning(lcEtiqueta) << "stopped label run:" << mensagem;
        return;
    }
    mensagemSincronizada = mensagem;
    tamanhoFonteMsg = tamanhoFonte;
    disparaSomErro = somErro;
    ExibeMensagemPadrao(mensagemSincronizada, tamanhoFonteMsg, disparaSomErro);
}

void TGeraEtiquetaTesteira::IniciaStatus()
{
    avisa(etiqueta.progresso.status, QStringLiteral("Etiquetas : 1 de %1").arg(etiqueta.qtdEtiquetas));
}

void TGeraEtiquetaTesteira::IniciaProgresso()
{
    avisa(etiqueta.progresso.progresso, 0, int(etiqueta.qtdEtiquetas));
}

void TGeraEtiquetaTesteira::AvancaProgresso()
{
    avisa(etiqueta.progresso.progresso, int(etiqueta.iteracaoEtiquetas), int(etiqueta.qtdEtiquetas));
}

void TGeraEtiquetaTesteira::MostraEtiquetasImpressas()
{
    avisa(etiqueta.progresso.status,
        QStringLiteral("Etiquetas Impressas: %1 de %2").arg(etiqueta.iteracaoEtiquetas).arg(etiqueta.qtdEtiquetas));
}

void TGeraEtiquetaTesteira::AtualizaRastreabilidade()
{
    reabre(etiqueta.Q_Rastreabilidade);
}

void TGeraEtiquetaTesteira::AtualizaResumo()
{
    reabre(etiqueta.Q_Resumo);
}

void TGeraEtiquetaTesteira::AtualizaPallet()
{
    if (!etiqueta.Q_BuscaPallet)
        return;
    etiqueta.Q_BuscaPallet->close();
    try {
        // Caught here rather than in passoDaJanela, so the operator is told instead of the log
        // alone.
        etiqueta.Q_BuscaPallet->open();
    } catch (const std::exception&) {
        MostraMensagem(QStringLiteral("Problemas com a impressão da Etiqueta Pallet!"), 20, true);
    }
}

void TGeraEtiquetaTesteira::AtualizaSaldoProducao()
{
    Query* q = etiqueta.Q_SaldoProducao;
    if (!q)
        return;
    // Read before the reopening, which loses the cursor; the loop then looks for the same product
    // and ends past the last row when it is gone.
    const QString produto = q->fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString();
    reabre(q);
    if (!produto.isEmpty()) {
        for (q->first(); !q->eof(); q->next()) {
            if (q->fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString() == produto)
                break;
        }
    }
    if (q->isEmpty())
        q->close();
}

void TGeraEtiquetaTesteira::MostraConfirmacaoPesagem(bool visivel)
{
    avisa(etiqueta.progresso.confirmacaoPesagem, visivel);
}
