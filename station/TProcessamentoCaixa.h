#pragma once

#include "labels/TEtiqueta.h"
#include "platform/EndSignal.h"
#include "platform/StopToken.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "station/TCaixaEmCurso.h"
#include "station/TEstadoCaixa.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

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
        double codigoAlmoxarifadoProcesso = 0;
        QString agruparProcesso;
        double possuiProcessoIrmao = 0;
        double empresaSelecionada = 0; // company of the selected line
        QString nomeTerminal; // the station name shown on the window
        QString portaImpressora1; // the station's PORTA_IMPRESSORA_1
    };

    // Both live as long as the reading thread: the thread's box state and the window's SIF code.
    TProcessamentoCaixa(TEstadoCaixa& caixa, qint32& codigoSIF);
    ~TProcessamentoCaixa();
    TProcessamentoCaixa(const TProcessamentoCaixa&) = delete;
    TProcessamentoCaixa& operator=(const TProcessamentoCaixa&) = delete;

    Janela janela;
    TEstadoCaixa& caixa;
    qint32& codigoSIF; // the company's, updated by every box
    // The server's clock; tests replace it to place a box before or after the day's start.
    std::function<QDateTime()> relogioServidor;
    // Uniform integer with low <= n < high; tests make it deterministic.
    std::function<int(int low, int high)> sorteio;
    // Starts the label run of a request; by default the label thread.
    std::function<platform::EndSignal(const TEtiqueta&)> criarEtiqueta;
    // Monitor log line, the "200: Transação OK" answer of a Torfresma line, and the queued window
    // updates after a box; the reading thread plugs them in.
    std::function<void(const QString&)> monitora;
    std::function<void()> respondeLinha;
    std::function<void()> aposCaixa;
    // A label that may have printed although its run did not confirm it: the box stays accepted and
    // the window shows this until the operator has checked the printer.
    std::function<void(const QString&)> etiquetaIncerta;

    // The box of reading text FRetorno: its checks and records commit together or not at all, then
    // an accepted box gets its label and answer. Leaves vERRO set when the box is rejected (a
    // failure rolls the box back and becomes a rejection too); the caller then runs the error path.
    void ProcessaCaixa();
    // Writes the error record of a rejected box inside the box's transaction, so that what the
    // rejection marked (a sample's pre-label) and its record commit together; returns the record's id.
    std::function<double()> registraRejeicao;
    // The id registraRejeicao wrote for the last box, once committed.
    std::optional<double> registroRejeicao;
    // Waits between reconnection attempts; false when the station is asked to stop meanwhile.
    std::function<bool(std::chrono::milliseconds)> aguarda;
    // The line's state while the database is away and when it is back (window and log).
    std::function<void(const QString&)> estado;
    // The database stayed away longer than database/reconnect_limit_s: the station cannot ride it out.
    std::function<void(const QString&)> bancoPerdido;
    // The reading thread's stop request, honoured by the waits of a box.
    platform::StopToken parada;
    // The line's controller sends a reading again when it got no answer (a reader and scale do not:
    // the same text there is the box read a second time).
    bool controladorReenvia = false;
    // The last box's commit, label and answer while they are not all done; the reading thread
    // keeps it in the station's state folder.
    TCaixaEmCurso emCurso;
    // Before the first reading: a box the station died with is looked up in the database; an
    // accepted one gets its label if no print of it was confirmed. Its answer waits for the
    // controller to send the reading again.
    void ResolveCaixaEmCurso();
    // The rejected box's answer went out: nothing of it is left to resolve.
    void CaixaRespondida();

    // Opens the box's line and derives Operacao, v_origem and Origem from its process type.
    // An unknown process type keeps the previous box's Origem.
    bool AbreLinhaProducao(qint32 linha);
    void DefineOrigem();

    // Order resolution.
    void CarregaDetalhesProduto(const QString& codigo);
    void BuscaOrdemProducao(const QString& codigo);
    // Plans the session's dearest statements before the line's first box (see the definition).
    void PreparaSessao(double linha);
    void CalculaDatasProducao();
    void VerificaQuantidadeProduzida();
    void PreparaFechamentoItem();
    void FechamentoItem(qint64 linhasFechadas);
    // Whether an order item (the row of kavro_pcp.item_tabela_pcp in scope) holds its quantity to
    // produce with its tolerance, in boxes or kilograms as its unit says: a box closes it then.
    static QString CondicaoItemCompleto();

    // Box number and label.
    QString GeraNumeroCaixa();
    double BuscaLayoutEtiqueta();
    // Runs the box's label request and waits for it; returns why a wanted label did not go out
    // (empty when it did, when no label is wanted, or when it may be out: see etiquetaIncerta).
    QString SolicitaEtiqueta(const TEtiqueta& etiqueta);
    // Label tare: the box's tare without the trolley and hook, rounded as the label prints it.
    double TaraEtiqueta() const;
    // Pieces still allowed for the item by the raw material that entered production.
    double QuantidadePcRestante(double idItemTabelaPcp, const QString& codigoProduto);

    // Lot separation and sample selection for a box that passed the weight and piece checks.
    void SeparacaoLote();

    // The production day for the server time `agora` and the company's day start "HH:MM".
    static QDate DiaProducao(const QDateTime& agora, const QString& horaInicioDia);
    // When production day `dia` begins: its date at the company's day start.
    static QDateTime InicioDiaProducao(const QDate& dia, const QString& horaInicioDia);
    // A weight in kilograms rounded to the gram, as it is recorded, printed and checked.
    static double PesoAoGrama(double kg);

    double Peso_Gravar = 0; // the box's net weight

    // line
    QString Operacao;
    QString v_origem;
    QString Origem; // kept from the previous box when the process type is unknown

    // order resolution outputs
    double vIdTabelaPcP = -1;
    double generica = 0;
    bool data_etiqueta_informada_op = false;
    double parametro_lote = 0; // lot fields kept when the item has no lot parameter
    QString operacao_lote;
    QString numero_lote;
    double peso_minimo = 0; // the step-7 outputs are kept when there is no product row
    double peso_maximo = 0;
    double peca_minima = 0;
    double peca_maxima = 0;
    double tipo_movimento = 0;
    QVariant data_impressa;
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

    // box records
    double codigo_almoxarifado = 0;
    double producao = 0;
    double reprocessa = 0;
    double reimpressao = 0;
    QString v_especieMovimento;
    QString v_especieReprocessamento;
    QString v_especieReclassificacao;
    double layout_impressao = 0;
    bool validaPesoMinimoMaximo = false;
    QString numeroCaixa; // the last box number

    // lot separation state kept between boxes: the random sample positions of the lot this thread
    // opened last (they sample only that lot's boxes), and the "last box" flag
    QList<int> posicoesAleatorias;
    double lotePosicoesAleatorias = 0;
    bool ultimaCaixaLote = false;

    // The thread's private queries: they keep their parameters and last rows between boxes.
    platform::db::Query Q_Parametros;
    platform::db::Query Q_LinhaProducao;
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
    platform::db::Query Q_InsereLoteEntrada;
    platform::db::Query Q_InsereProducao_Automatica;
    platform::db::Query Q_Layout_Ordem;
    platform::db::Query Q_Layout;
    platform::db::Query Q_ValidarEtiqueta;
    platform::db::Query Q_TravaLote;

private:
    // Whether the company prints the factory code, as this box's number statement read it.
    std::optional<bool> imprimeEmpresa_;
    // The company whose parameters were read with the box's line, until the box's order search.
    std::optional<double> parametrosLidos_;
    // What the order item's label layout was read by with the product's details, until the label.
    std::optional<QVariantList> layoutOrdemLido_;
    // The order and product whose destination was read with the piece control, until the lot separation.
    std::optional<QVariantList> destinoLido_;
    // The line and company the line query was set up for, and those of the last box whose line was
    // read: the next box's line is read with its pre-label, in one round trip, while they stay the same.
    std::pair<qint32, double> linhaPreparada_ { 0, 0 };
    std::optional<std::pair<qint32, double>> linhaProvavel_;
    void PreparaLinhaProducao(qint32 linha, double empresa);
    bool LinhaProducaoLida();
    // The order and item of the last box whose details were read: the next box reads its details
    // with its order search, in one round trip, and keeps them when the search chooses the same.
    std::optional<std::pair<double, double>> itemProvavel_;
    // The order and item whose details were read with this box's search, until its details.
    std::optional<std::pair<double, double>> detalhesLidos_;
    QList<platform::db::Query*> PreparaDetalhes(const QString& codigo, double ordem, double item);
    // The box's unit while it is worked: an accepted box's last statements commit it.
    platform::db::Transaction* unidade_ = nullptr;
    // The accepted box's label request, built before its commit so that it outlives the station,
    // or why it could not be built; and whether a print of the box's label is confirmed.
    std::optional<TEtiqueta> etiqueta_;
    QString falhaEtiqueta_;
    bool etiquetaConfirmada_ = false;
    // The reading is one the database holds as this line's accepted box: it is answered, not worked.
    bool reenvio_ = false;
    // Whether the box in course of this reading is in the database; if so, what it wrote is taken
    // as written, as the commit's answer would have told.
    bool CaixaJaGravada();
    bool ResolveRegistro(const TCaixaEmCurso::Caixa& emCurso);
    void PreparaEtiqueta();
    // The box in course at `etapa`, written through (a rejected box names its error record).
    void GuardaEmCurso(TCaixaEmCurso::Etapa etapa, double registro);
    // On a controller line, a used pre-label whose accepted record, of the pre-label's line, holds
    // this whole reading: the controller sent the box again.
    bool ReenvioDeCaixaAceita();
    // The label of an accepted box not printed yet; false when it did not go out and the box was
    // taken back.
    bool ConfirmaEtiqueta();
    // What an accepted box did, so that a box whose label did not go out can be taken back: the
    // take-back applies the rules again to the rows as they are then, other stations' boxes
    // meanwhile included; only the box's own pre-label gets back what the box found in it.
    struct EscritasDaCaixa {
        double registro = 0; // the accepted record
        double idLoteEntrada = 0;
        double itemFechado = 0; // the item the box concluded, and its situation before
        QVariant situacaoItem;
        double idLote = 0; // the lot separation the box went into
        bool loteAberto = false; // the box opened it
        double loteFechado = 0; // the open lot the box closed: the one before, or its own as its last box
        double tempoParadaLote = 0; // the destination's stop time, in days
        bool preEtiquetaAlterada = false;
        QVariantMap preEtiqueta; // the pre-label's lot fields before the box
    };

    QDateTime agora() const;
    // validation steps
    void DecodificaCaixa();
    void VerificaPreEtiqueta();
    void VerificaPesoPecas();
    void ResolveOrdem();
    bool DefineAlmoxarifado();
    void VerificaPesoLiquido();
    void ProcessaCaixaUmaVez();
    bool ReconectaBanco();
    struct EsperaBancoOcupado {
        QElapsedTimer decorrido = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        std::chrono::milliseconds pausa { 100 };
        int tentativas = 0;
    };
    bool AguardaBancoOcupado(EsperaBancoOcupado& espera, const platform::db::DbError& e);
    void BancoLivre();
    // Runs a unit again after the session was lost and is back; other failures propagate.
    void ComReconexao(const std::function<void()>& unidade);
    void DesfazCaixa(const QString& mensagem);
    void DesfazEscritas(const QString& erro, const QString& motivo);
    bool DesfazLote(double idPreEtiqueta, double produto, const QDate& dia);
    void DesfazItem(double idItem, const std::function<void()>& excluiLoteEntrada);
    void GuardaPreEtiqueta(const platform::db::Query& q);
    bool AguardaEtiqueta(const platform::EndSignal& fim, platform::PrintRun impressao) const;
    void AvisaEtiquetaIncerta(const QString& numeroCaixa, const QString& falha);
    void VerificaEGrava();
    void GravaCaixa();
    void FalhaDaCaixa(const QString& mensagem, const QString& sqlState);
    void ConcluiCaixa();
    // The accepted box's lot entry and record, set up to be opened with the item's closing check
    // and the commit; the record names the lot entry the insert before it took.
    void PreparaLoteEntrada();
    void PreparaRegistro(const QString& mensagem);
    void CriaQuerysCaixa();
    void CriaQuerysEtiqueta();
    TEtiqueta MontaEtiqueta(int qtdEtiquetas, const QString& numeroCaixa);
    bool ImprimeEmpresa();
    void AbreParametros();
    double OrdemEscolhida() const;
    struct BuscaOrdem {
        double empresa = 0;
        QString produto; // "0" for any
        QDate dia;
        double linha = 0;
        double processo = 0;
        QDate hoje;
        bool soPrioridade = false;
        QString codigoProduto;
        double permiteSelecionarOp = 0;
    };
    // `junto`: further queries, their parameters set, opened in the same round trip.
    static void AbreBuscaOrdem(
        platform::db::Query& q, const BuscaOrdem& busca, const QList<platform::db::Query*>& junto = {});
    static void PreparaDetalhesProduto(
        platform::db::Query& q, double ordem, double item, const QString& codigo, const QString& origem);
    QVariantList ChaveLayoutOrdem(const QVariant& codigo, const QVariant& ordem) const;
    void PreparaLayoutOrdem(const QVariantList& chave);
    QVariantList ChaveDestinoOP();
    void PreparaDestinoOP(const QVariantList& chave);
    void PreparaTara(const QString& codigo, double item);
    void AplicaTara();
    void LeDetalhesProduto();
    QVariant ValidadeDoItem() const;
    void LeControlePecas();
    // lot separation steps
    void CriaQuerysLote();
    void PreparaLoteSeparacao(double idLote);
    void AbreLoteSeparacao(double idLote);
    void AbrePreEtiqueta(double idPreEtiqueta, double ordem);
    double OrdemDaCaixa();
    bool ControleLotePorOP(double ordem, double idLoteAtual, double media);
    void AbreNovoLote(double idLoteAtual, double& idLote);
    void SorteiaPosicoes(double idLote);
    void AdotaPosicoesSorteadas();
    void EsqueceLoteSorteado(double idLote);
    QList<int> PosicoesDoLote(double idLote) const;
    struct PosicoesLote {
        double lote = 0;
        QList<int> posicoes;
    };
    // Drawn by the box's unit for the lot it opened: the thread's once the unit commits.
    std::optional<PosicoesLote> posicoesSorteadas_;
    // What the thread held before the last lot it opened, for a take-back that removes that lot.
    PosicoesLote posicoesAnteriores_;
    void AtualizaPreEtiqueta(
        double ordem, double idLote, int posicao, double amostrasNoLote, double mediaPeso);

    QDate diaBusca_; // production day of the last order search
    QDateTime horaCaixa_; // the server's time read with the box's settings; every stamp of the box
    EscritasDaCaixa escritas_;
};
