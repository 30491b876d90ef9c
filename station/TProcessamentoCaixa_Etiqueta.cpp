#include "labels/GeraNumeroCaixa.h"
#include "platform/db/Savepoint.h"
#include "labels/TGeraEtiquetaTesteira.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "platform/db/DbError.h"
#include "station/CamposQuery.h"
#include "station/TProcessamentoCaixa.h"

#include <QLoggingCategory>
#include <chrono>
#include <cmath>
#include <utility>

using platform::db::Query;
using namespace camposquery;

Q_LOGGING_CATEGORY(lcCaixaEtiqueta, "kavro.station.label")

namespace
{

// Three decimal places, half away from zero.
double r3(double x)
{
    return std::round(x * 1000) / 1000;
}

QVariant campoSeExiste(const Query& q, const QString& campo)
{
    return q.fieldExists(campo) ? q.fieldByName(campo).value() : QVariant();
}

} // namespace

QString TProcessamentoCaixa::GeraNumeroCaixa()
{
    QString codigoFabrica;
    return ::GeraNumeroCaixa(caixa.vLinhaProducao, codigoFabrica, CodigoFabricaSeFalhar::Limpa,
        QStringLiteral("Data_Base"), &imprimeEmpresa_);
}

// The box's number statement read it for the line's company, which is the box's: read again only
// for a box that got no number.
bool TProcessamentoCaixa::ImprimeEmpresa()
{
    if (imprimeEmpresa_)
        return *imprimeEmpresa_;
    Query empresa;
    empresa.setSql(QStringLiteral("select imprime_empresa from kavro_pcp.parametro_numero_etiqueta "
                                  "where codigo_empresa = :codigo_empresa"));
    empresa.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(caixa.vEmpresa);
    empresa.open();
    return numero(empresa, "imprime_empresa") == 1;
}

// What the order item's layout is read by: the reprocessing flag, the product and the order.
QVariantList TProcessamentoCaixa::ChaveLayoutOrdem(const QVariant& codigo, const QVariant& ordem) const
{
    const bool reprocesso
        = numero(Q_Parametros, "informar_layout_reprocesso") == 1 && Operacao == QLatin1String("RP");
    return { reprocesso ? QStringLiteral("S") : QStringLiteral("N"), codigo.toString(),
        ordem.isNull() ? QVariant() : QVariant(ordem.toDouble()) };
}

void TProcessamentoCaixa::PreparaLayoutOrdem(const QVariantList& chave)
{
    Q_Layout_Ordem.close();
    Q_Layout_Ordem.paramByName(QStringLiteral("layout_reprocesso")).setAsString(chave[0].toString());
    Q_Layout_Ordem.paramByName(QStringLiteral("codigo_produto")).setAsString(chave[1].toString());
    Q_Layout_Ordem.paramByName(QStringLiteral("id_tabela_pcp")).setValue(chave[2]);
}

double TProcessamentoCaixa::BuscaLayoutEtiqueta()
{
    if (!caixa.layout_padrao)
        return layout_impressao;
    Q_Layout.close();
    const bool detalhes = Q_DetalhesProduto.active();
    const QVariant codigo
        = detalhes ? Q_DetalhesProduto.fieldByName(QStringLiteral("codigo_produto")).value() : QVariant();
    if (Operacao != QLatin1String("RE")) {
        const QVariantList chave = ChaveLayoutOrdem(codigo,
            detalhes ? Q_DetalhesProduto.fieldByName(QStringLiteral("id_tabela_pcp")).value() : QVariant());
        // Read with the product's details when they named this order: taken once, never by a later box.
        if (std::exchange(layoutOrdemLido_, std::nullopt) != chave) {
            PreparaLayoutOrdem(chave);
            Q_Layout_Ordem.open();
        }
    } else {
        Q_Layout_Ordem.close();
    }
    if (Q_Layout_Ordem.isEmpty() || Operacao == QLatin1String("RE")) {
        Q_Layout.paramByName(QStringLiteral("CODIGO_PRODUTO")).setValue(codigo);
        Q_Layout.open();
        if (numero(Q_Layout, "ativo") == 0) // a layout not marked active is not used
            return 0;
        return numero(Q_Layout, "id_layout_exp");
    }
    return numero(Q_Layout_Ordem, "id_layout_exp");
}

double TProcessamentoCaixa::TaraEtiqueta() const
{
    double t = r3(p_tara) - r3(p_pesoCarretilha);
    t = r3(t) - r3(p_pesoGancheira);
    t = r3(t) - r3(peso_embalagem_agregado);
    return r3(t) + r3(taraAgregada);
}

TEtiqueta TProcessamentoCaixa::MontaEtiqueta(int qtdEtiquetas, const QString& numeroCaixa)
{
    const Query& d = Q_DetalhesProduto;
    TEtiqueta etq;
    etq.imprimeTesteira = true;
    etq.qtdEtiquetas = qtdEtiquetas;
    etq.numeroCaixa = numeroCaixa;
    etq.imprimeCodigoFabricaCodBar = ImprimeEmpresa();
    etq.codigoFabricaCodBar = texto(Q_LinhaProducao, "codigo_fabrica");
    etq.dataProducao = caixa.data_producao.toDateTime();
    etq.dataImpressa = QDateTime(p_data, QTime(0, 0));
    etq.OrdemProducaoGenerica = generica == 0;
    etq.utilizaRendimento = caixa.utiliza_rendimento.toDouble() == 1;
    etq.origemProcessoLinha = v_origem;
    etq.operacaoProcessoTela = Operacao;
    bool ok = false;
    const double lote = numero_lote.toDouble(&ok);
    etq.numeroLote = ok ? lote : 0;
    validaPesoMinimoMaximo = false;
    etq.pesoLiquido = Peso_Gravar;
    etq.pesoPadraoReal = caixa.vPesoPadraoReal;
    etq.pesoBruto = Peso_Gravar + taraAgregada;
    etq.qtdPcMinima = qint32(numero(d, "qtd_minima_pecas"));
    etq.qtdPcMaxima = qint32(numero(d, "qtd_maxima_pecas"));
    etq.unidadeMedidaProduto = texto(d, "tipo_unidade_medida");
    etq.idIdioma = caixa.idioma_padrao;
    etq.idLayoutImpressao = BuscaLayoutEtiqueta();
    etq.portaImpressora = janela.portaImpressora1;
    etq.pesoMinimo = peso_minimo;
    etq.pesoMaximo = peso_maximo;
    etq.codigoSif = QString::number(codigoSIF);
    etq.idParametroLote = parametro_lote;
    etq.tipoEmbalagem = 1;
    etq.tipoMovimento = tipo_movimento;
    if (v_especieReprocessamento.isEmpty())
        v_especieReprocessamento = QStringLiteral("REP");
    if (v_especieReclassificacao.isEmpty())
        v_especieReclassificacao = QStringLiteral("RCL");
    if (operacao_lote == QLatin1String("RP")) {
        etq.especieMovimento = v_especieReprocessamento;
        if (!nulo(Q_Parametros, "reprocessamento"))
            etq.tipoMovimento = numero(Q_Parametros, "reprocessamento");
    } else if (operacao_lote == QLatin1String("RC")) {
        etq.especieMovimento = v_especieReclassificacao;
        if (!nulo(Q_Parametros, "reclassificacao"))
            etq.tipoMovimento = numero(Q_Parametros, "reclassificacao");
    } else {
        etq.especieMovimento = v_especieMovimento;
    }
    etq.tara = TaraEtiqueta();
    etq.taraEmbalagem = tara_embalagem;
    etq.taraCaixa = peso_embalagem_externa;
    etq.idLinhaProducao = caixa.vLinhaProducao;
    etq.dataValidade = caixa.data_Validade.toDateTime();
    const bool comOrigem = Operacao != QLatin1String("RE") && Origem != QLatin1String("T");
    if (comOrigem && !nulo(d, "data_abate"))
        etq.dataAbate = d.fieldByName(QStringLiteral("data_abate")).value();
    if (comOrigem && numero(d, "dias_congelamento") > 0)
        etq.dataCongelamento = QDateTime(p_data.addDays(int(numero(d, "dias_congelamento"))), QTime(0, 0));
    if (comOrigem)
        etq.sexo = d.fieldByName(QStringLiteral("sexo")).value();
    etq.idOrdemVenda = campoSeExiste(d, QStringLiteral("id_ordem_venda"));
    etq.idTabelaPcp = campoSeExiste(d, QStringLiteral("id_tabela_pcp"));
    etq.idItemTabelaPcp = campoSeExiste(d, QStringLiteral("id_item_tabela_pcp"));
    etq.sequencialProduto = numero(d, "sequencial_produto");
    etq.codigoProduto = texto(d, "codigo_produto");
    etq.validaPcPrdRastreabilidade = utilizaControlePC;
    etq.nomeTerminal = janela.nomeTerminal;
    etq.idProcesso = janela.idProcesso;
    etq.agruparProcesso = janela.agruparProcesso;
    etq.utilizaProcessoProducao = janela.possuiProcessoIrmao > 1;
    return etq;
}

// A label thread that cannot be started, a label run that does not print and a run that does not
// end in time are all a label that did not go out, as long as nothing of it can print any more. A
// label that may be out keeps its box: the box is in the database, and taking it back could leave a
// label for a box that is not there. Layout 0 asks for no label: its run goes as designed and the
// box stays accepted whatever it does.
QString TProcessamentoCaixa::SolicitaEtiqueta(const TEtiqueta& etq)
{
    try {
        if (monitora)
            monitora(QStringLiteral("Inicio TGeraEtiquetaTesteira.CriarEtq(etq)"));
        const platform::EndSignal fim
            = criarEtiqueta ? criarEtiqueta(etq) : TGeraEtiquetaTesteira::CriarEtq(etq, false);
        if (monitora)
            monitora(QStringLiteral("Fim TGeraEtiquetaTesteira.CriarEtq(etq)"));
        const bool terminou = AguardaEtiqueta(fim, etq.impressao);
        if (std::trunc(etq.idLayoutImpressao) <= 0)
            return {};
        const QString falha = terminou ? fim.failure() : QStringLiteral("sem resposta da impressão");
        if (falha.isEmpty() || !etq.impressao.mayHavePrinted())
            return falha;
        AvisaEtiquetaIncerta(numeroCaixa, falha);
        return {};
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("falha desconhecida");
    }
}

// The box's label request, built before its commit; a request that cannot be built is a label
// that will not go out. No product code, no label.
void TProcessamentoCaixa::PreparaEtiqueta()
{
    etiqueta_.reset();
    falhaEtiqueta_.clear();
    if (platform::Trim(caixa.FCodigoProduto).isEmpty())
        return;
    try {
        // In a step of its own: a read that fails leaves the box's unit able to commit, and the box
        // goes the way of a label that did not go out (taken back after its commit).
        platform::db::Savepoint passo;
        etiqueta_ = MontaEtiqueta(1, numeroCaixa);
        passo.release();
    } catch (const std::exception& e) {
        if (platform::db::DbError::endsUnit(e))
            throw; // the box's unit failed, not its label
        falhaEtiqueta_ = QString::fromUtf8(e.what());
    } catch (...) {
        falhaEtiqueta_ = QStringLiteral("falha desconhecida");
    }
}

// Boxes are labelled strictly one after another, yet a run that hangs must not hold the line: the
// wait has a deadline, and the station's stop leaves the run a short while to finish what it is
// sending. Then the run is stopped: it hands nothing more to a printer and cancels the spooler job it
// waits for, and is given a moment to say what became of it.
bool TProcessamentoCaixa::AguardaEtiqueta(const platform::EndSignal& fim, platform::PrintRun impressao) const
{
    constexpr std::chrono::seconds folga(2);
    const int prazo
        = platform::Settings::instance().value(QStringLiteral("station/label_timeout_s"), 30).toInt();
    if (fim.wait(std::chrono::seconds(prazo), parada))
        return true;
    if (parada.stop_requested() && fim.wait(folga))
        return true;
    impressao.requestStop();
    return fim.wait(folga);
}

void TProcessamentoCaixa::AvisaEtiquetaIncerta(const QString& numeroCaixa, const QString& falha)
{
    const QString aviso = QStringLiteral("Etiqueta da caixa %1 sem confirmação da impressora (%2): a caixa "
                                         "foi mantida; confira se a etiqueta saiu.")
                              .arg(numeroCaixa, falha.simplified());
    qCCritical(lcCaixaEtiqueta).noquote() << aviso;
    if (monitora)
        monitora(aviso);
    if (etiquetaIncerta)
        etiquetaIncerta(aviso);
}
