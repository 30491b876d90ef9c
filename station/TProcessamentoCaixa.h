#pragma once

#include "platform/db/Query.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

// The work the reading thread does for one accepted reading: order resolution, lot separation
// and sampling. One object lives as long as the reading thread: several members deliberately
// carry the previous box's values into the next one (see the comments at each member), so it
// must never be recreated per box.
class TProcessamentoCaixa
{
public:
    // What the station window shows and the box work reads.
    struct Janela {
        double idProcesso = 0; // current row of the window's process list
        double empresaSelecionada = 0; // company of the selected line
    };

    TProcessamentoCaixa();
    ~TProcessamentoCaixa();
    TProcessamentoCaixa(const TProcessamentoCaixa&) = delete;
    TProcessamentoCaixa& operator=(const TProcessamentoCaixa&) = delete;

    Janela janela;
    // The server's clock; tests replace it to place a box before or after the day's start.
    std::function<QDateTime()> relogioServidor;
    // Uniform integer with low <= n < high; tests make it deterministic.
    std::function<int(int low, int high)> sorteio;

    // Opens the box's line and derives Operacao, v_origem and Origem from its process type.
    // An unknown process type keeps the previous box's Origem.
    bool AbreLinhaProducao(qint32 linha);

    // Order resolution.
    void CarregaDetalhesProduto(const QString& codigo);
    void BuscaOrdemProducao(const QString& codigo);
    bool BuscaPrioridadeOP(const QString& codigo);
    void CalculaDatasProducao();
    void CalculaTara();
    void VerificaQuantidadeProduzida();

    // Lot separation and sample selection for a box that passed the weight and piece checks.
    void SeparacaoLote();

    // The production day for the server time `agora` and the company's day start "HH:MM".
    static QDate DiaProducao(const QDateTime& agora, const QString& horaInicioDia);

    // inputs set per box
    QString FCodigoProduto;
    QString FPecas;
    QString FNumeroCaixa;
    qint32 vLinhaProducao = 0;
    double vEmpresa = 0;
    double Peso_Gravar = 0;
    QString vERRO;

    // line
    QString Operacao;
    QString v_origem;
    QString Origem; // kept from the previous box when the process type is unknown

    // order resolution outputs
    double vIdTabelaPcP = -1;
    double generica = 0;
    bool data_etiqueta_informada_op = false;
    QString numero_op;
    double vIdProcesso = 0;
    double idioma_padrao = 0;
    QString FSequencialProduto;
    double parametro_lote = 0; // lot fields kept when the item has no lot parameter
    QString operacao_lote;
    QString numero_lote;
    double peso_minimo = 0; // the step-7 outputs are kept when there is no product row
    double peso_maximo = 0;
    double peca_minima = 0;
    double peca_maxima = 0;
    double tipo_movimento = 0;
    QVariant data_producao;
    QVariant data_abate;
    QVariant data_impressa;
    QVariant data_Validade;
    QDate p_data; // the production day
    QString sexo;
    bool utilizaControlePC = false;
    bool DataProducaoDataAbate = false;
    double vUtilizaEmbalagemPlastica = 0;
    double peso_embalagem_externa = 0;
    double tara_embalagem = 0;
    double peso_embalagem_agregado = 0;
    double taraAgregada = 0;
    double p_pesoCarretilha = 0;
    double p_pesoGancheira = 0;
    double p_tara = 0;

    // lot separation state kept between boxes
    QList<int> posicoesAleatorias;
    bool ultimaCaixaLote = false;

    // The thread's private queries: they keep their parameters and last rows between boxes.
    platform::db::Query Q_Parametros;
    platform::db::Query Q_LinhaProducao;
    platform::db::Query Q_OrdemProducaoDefault;
    platform::db::Query Q_Prioridade_OP;
    platform::db::Query Q_OrdemProducao;
    platform::db::Query Q_DetalhesProduto;
    platform::db::Query Q_Tara;
    platform::db::Query Q_Aux;
    platform::db::Query Q_DestinoOP;
    platform::db::Query Q_LoteSeparacao;
    platform::db::Query Q_PreEtiquetaQtdAmostra;
    platform::db::Query Q_PreEtiqueta;
    platform::db::Query Q_BuscaOPAtiva;
    platform::db::Query Q_InsereLoteSeparacao;
    platform::db::Query Q_AlteraPreEtiqueta;

private:
    QDateTime agora() const;
    void AbreParametros();
    void PreencheClausulaIn(platform::db::Query& candidatos);
    void LeDetalhesProduto();
    QVariant ValidadeDoItem() const;
    void LeControlePecas();
    double ProximoSequencial(const QString& sequencia);
    // lot separation steps
    void CriaQuerysLote();
    void AbreLoteSeparacao(double idLote);
    void AbrePreEtiqueta(double idPreEtiqueta, double ordem);
    double OrdemDaCaixa();
    bool ControleLotePorOP(double ordem, double idLoteAtual, double media);
    void AbreNovoLote(double idLoteAtual, double& idLote);
    void SorteiaPosicoes();
    void AtualizaPreEtiqueta(
        double ordem, double idLote, int posicao, double amostrasNoLote, double mediaPeso);

    QDate diaBusca_; // production day of the last order search
};
