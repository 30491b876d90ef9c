#pragma once

#include "labels/TEtiqueta.h"
#include "platform/EndSignal.h"
#include "platform/Thread.h"

#include <QDateTime>
#include <memory>

class TParametrosEtiquetaList;

// One label request: produces its labels one after another (box number, validation, lot entry and
// its undo, second-copy bookkeeping, printing, window refresh) and then releases itself. Port runs hold
// SecaoImpressaoPorta for the whole run; spooler runs take nothing.
class TGeraEtiquetaTesteira : public platform::Thread
{
public:
    // Starts a run for a copy of the request and returns its end signal, which stays readable after
    // the thread has released itself. The request's slaughter-lot list belongs to the run.
    static platform::EndSignal CriarEtq(const TEtiqueta& etq, bool etqInterna = false);

    ~TGeraEtiquetaTesteira() override;

    bool validouEtq = false;
    bool etiquetaImpressa = false;
    bool Impressaodll = false;
    QString mensagemSincronizada;
    qint32 tamanhoFonteMsg = 0;
    bool disparaSomErro = false;
    qint32 quantidadeEtiquetasInternas = 0;
    TEtiqueta etiqueta;
    QString dataBaseNameThread;

    platform::EndSignal processoTerminado() const { return FprocessoTerminado; }

    // Prints one label of the request with the primary or the secondary layout; true when printed.
    bool ImprimeEtiqueta(bool secundaria);
    // Sends a work file to a port text ("GENERIC" spooler, "TSPRN"/"PRN" the current printer, a
    // socket printer, a file or device); 0 when sent.
    int ImprimeArquivoPorta(const QString& arquivo, const QString& porta);
    // Submits a work file as a spooler job on the printer (empty: the current one); 0 when scheduled,
    // else the scheduler's error code.
    int ImprimeArquivoSpool(const QString& arquivo, const QString& impressora);

protected:
    void execute() override;

private:
    // Thrown by a step that ends the whole run after it has told the operator.
    struct FimDoProcesso {
    };

    TGeraEtiquetaTesteira(const TEtiqueta& etq, bool etqInterna);

    void IniciaProcesso();
    void ProduzEtiqueta();
    bool ImprimeComSegundaVia();
    // What the run's end signal carries: empty when every wanted label went out.
    QString FalhaDaImpressao() const;
    void MarcaSegundaVia(int valor);
    void AtualizaJanela();
    void ConfirmaPesagem();

    // Label validation: clears validouEtq and tells the operator when the label must not go on.
    void ValidaEtiqueta();
    void ValidaPecasRastreadas();
    void ValidaCamposTela();
    void ValidaItemOrdem();
    void ValidaOrdemGenerica();
    void ValidaIdioma();
    void ValidaDataFutura();
    void ValidaOrdemIniciada();
    void ValidaParametroRendimento();
    void ValidaSaldoRastreio();
    void ValidaSaldoRetorno();
    void Reprova(const QString& mensagem, int tamanhoFonte);
    QDateTime agora_;

    // Lot-entry bookkeeping; the station's own requests switch none of it on.
    void InsereLoteEntrada();
    void GravaLinhaLoteEntrada(double id);
    void ReprocessaLoteAnterior();
    void VinculaEtiquetasInternas(double id);
    void InsereProducaoAutomatica(double id);
    void GravaLoteAbate();
    bool OcupaPrateleira();
    void CancelaLoteEntrada(const QString& motivo);
    void DesfazReprocessamento();
    void MarcaRegistroAbateImpresso();

    void MostraMensagem(const QString& mensagem, int tamanhoFonte, bool somErro);

    // Progress, told through the request's calls on this thread.
    void IniciaStatus();
    void IniciaProgresso();
    void AvancaProgresso();
    void MostraEtiquetasImpressas();
    void MostraConfirmacaoPesagem(bool visivel);
    // The window's queries, each re-read on the main thread.
    void AtualizaRastreabilidade();
    void AtualizaResumo();
    void AtualizaPallet();
    void AtualizaSaldoProducao();

    // Label printing.
    struct Layout {
        double id = 0;
        QString descricao;
        QString sql;
        int ativo = 0;
        bool novo = false;
        const platform::db::Query* linha = nullptr; // its row as read, templates included
    };
    bool ImprimeLayoutNovo(const Layout& layout);
    bool ImprimeLayoutExportacao(const Layout& layout);
    bool EscreveLayoutExportacao(const Layout& layout, const QString& arquivo);
    QString ArquivoDeTrabalho();
    void FalhaLayoutExportacao(const Layout& layout, const QString& erro);
    void MostraFalhaPorta(const QString& mensagem);
    void PreencheParametros(TParametrosEtiquetaList& lista, const QStringList& nomes, bool layoutNovo);

    platform::EndSignal FprocessoTerminado;
    int etiquetasImpressas_ = 0;
    QString motivoFalha_; // the first failure the operator was told of
    std::unique_ptr<TListaLoteAbate> listaLoteAbate_;
};
