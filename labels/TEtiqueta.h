/*
 * Carries what one label run needs: switches for its steps, the values to validate, store and
 * print, and links back to the window. TGeraEtiquetaTesteira copies it on construction and then
 * works on its own copy, changing the counters, the box number and the validation result there.
 * The caller's record therefore shows none of those changes; results come back through the end
 * signal, the progress calls and the shared print run.
 */
#pragma once

#include "labels/TLoteAbate.h"
#include "labels/TProgressoEtiqueta.h"
#include "platform/PrintRun.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace platform::db
{
class Query;
}

// A label request, handed by value to the label thread. Texts and variants are copied with the
// record; the window's queries and the slaughter-lot list are shared references that must outlive
// the thread. The window hears of the run's progress through calls, never through its widgets.
// `impressao` is shared too: the caller keeps a copy to stop the run and to learn whether its label
// may be out.
struct TEtiqueta {
    TProgressoEtiqueta progresso;
    platform::PrintRun impressao;
    // A null query is skipped at refresh, and with these four all null the run makes no trip to
    // the window thread.
    platform::db::Query* Q_Rastreabilidade = nullptr;
    platform::db::Query* Q_Resumo = nullptr;
    platform::db::Query* Q_BuscaPallet = nullptr;
    platform::db::Query* Q_SaldoProducao = nullptr;
    qint32 iteracaoEtiquetas = 0;
    bool geraLoteEntrada = false;
    bool geraProducaoAutomatica = false;
    bool validaTesteira = false;
    bool seta2ViaImpressa = false;
    QVariant idMotivoSegundaVia;
    bool validaPcPrdRastreabilidade = false;
    bool atualizaPrateleira = false;
    // False makes the run hold SecaoImpressaoPorta from start to end and send the export work file
    // to portaImpressora.
    bool usaSpoolImpressora = false;
    bool imprimeTesteira = false;
    bool utilizaRendimento = false;
    bool OrdemProducaoGenerica = false;
    bool retornoValidacaoTesteira = false;
    // Raised to 1 when lower. An internal-label run moves the count to quantidadeEtiquetasInternas
    // and makes a single pass.
    qint32 qtdEtiquetas = 0;
    bool validaQtdMinima = false;
    qint32 qtdPcMinima = 0;
    bool validaQtdMaxima = false;
    qint32 qtdPcMaxima = 0;
    bool validaPesoMinimoMaximo = false;
    double pesoMinimo = 0;
    double pesoMaximo = 0;
    bool ImprimePallet = false;
    double PreEtiquetaID = 0;
    double PreEtiquetaQtdePecas = 0;
    QString PreEtiquetasLeitura;
    QVariant idLoteEntradaGerado;
    QString origemProcessoLinha;
    QString operacaoProcessoTela;
    double sequencialProduto = 0;
    QString codigoProduto;
    QString unidadeMedidaProduto;
    QString tipoPrateleira;
    QString portaImpressora;
    qint32 qtdPC = 0;
    bool validaTara = false;
    double tara = 0;
    double taraEmbalagem = 0;
    double taraCaixa = 0;
    bool validaPeso = false;
    double pesoLiquido = 0;
    double pesoBruto = 0;
    QDateTime dataProducao;
    QDateTime dataImpressa;
    bool validarDataValidade = false;
    QDateTime dataValidade;
    QVariant dataAbate;
    QVariant dataCongelamento;
    QVariant sexo;
    qint32 producao = 0;
    qint32 reimpressao = 0;
    qint32 reprocessamento = 0;
    qint32 reclassificacao = 0;
    double tipoMovimento = 0;
    QString especieMovimento;
    // Kept for the first label unless empty; later labels take new numbers, and "ISENTO" in any
    // letter case is left as it is.
    QString numeroCaixa;
    QString codigoSif;
    double numeroLote = 0;
    double idParametroLote = 0;
    QVariant idLocalProducao;
    QVariant tipoEmbalagem;
    QVariant idOrdemVenda;
    QVariant idTabelaPcp;
    QVariant idItemTabelaPcp;
    QVariant idLoteAnteriorRep;
    QString cracha;
    QVariant idCarcacaPesagem;
    QVariant idLoteEntrada;
    qint32 banda = 0;
    double idLinhaProducao = 0;
    QVariant codigoEmpresa;
    bool validaIdiomaProduto = false;
    QVariant idIdioma;
    double idLayoutImpressao = 0;
    double idLayoutImpressaoSecundaria = 0;
    bool imprimeCodigoFabricaCodBar = false;
    QString codigoFabricaCodBar;
    // Replaces the layout's own statement in the export path unless blank.
    QString sqlFixaImpressao;
    QVariant codigoCliente;
    QVariant codigoProdutoSimilar;
    QVariant sequencialProdutoSimilar;
    QVariant idPallet;
    QVariant idGancheira;
    qint16 atualizaLoteAbate = 0;
    QString nomeTerminal;
    // The run takes ownership through a unique_ptr, so a request with a list set can start one run
    // only, or the list would be deleted twice.
    TListaLoteAbate* listaLoteAbate = nullptr;
    double pesoPadraoReal = 0;
    bool utilizaProcessoProducao = false;
    double idProcesso = 0;
    QString agruparProcesso;
    double qtdeVara = 0;
    double idRecipienteIndustrial = 0;
    double taraTotalVara = 0;
    double pesoRecipiente = 0;
    platform::db::Query* Q_EtiquetaInterna = nullptr;
    QString rastreabilidade;
    platform::db::Query* Q_ParametrosAdicionais = nullptr;
    bool etiquetaInterna = false;
    bool atualizarQuantidadeEtiquetasInternasImpressas = false;
    // Trimmed by the run; blank selects "data_base".
    QString dataBaseName;
    bool setaImpressaoClassificacaoFinalRastreabilidade = false;
    QString codigoBarrasEtiquetaInterna;
    QVariant idRecepcaoOrigem;
    QVariant idRastreioOrigem;
    bool etiquetaRetornoMateriaPrima = false;
    // With etiquetaRetornoMateriaPrima and validaTesteira on, each label takes pesoLiquido off
    // this and 1 off qtdeEtiquetaRetorno.
    double pesoRetornoMateriaPrima = 0;
    double qtdeEtiquetaRetorno = 0;
};
