#include "data/U_KAVRO.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "platform/db/GenericPlans.h"
#include "platform/db/Transaction.h"
#include "platform/db/DbError.h"
#include "platform/db/Savepoint.h"
#include "station/CamposQuery.h"
#include "data/ErrosEstacao.h"
#include "station/TProcessamentoCaixa.h"

#include <cmath>
#include <utility>

using platform::db::Query;
using namespace camposquery;

QDate TProcessamentoCaixa::DiaProducao(const QDateTime& agora, const QString& horaInicioDia)
{
    const QDate hoje = agora.date();
    if (horaInicioDia.isEmpty())
        return hoje;
    // The two "HH24:MI" texts are compared, so a day starting at 05:00 books 03:40 on the
    // day before.
    const QString horaTransacao = agora.time().toString(QStringLiteral("HH:mm"));
    return horaTransacao < horaInicioDia ? hoje.addDays(-1) : hoje;
}

QDateTime TProcessamentoCaixa::InicioDiaProducao(const QDate& dia, const QString& horaInicioDia)
{
    const QTime inicio = QTime::fromString(horaInicioDia, QStringLiteral("HH:mm"));
    return QDateTime(dia, inicio.isValid() ? inicio : QTime(0, 0));
}

double TProcessamentoCaixa::PesoAoGrama(double kg)
{
    return std::round(kg * 1000) / 1000;
}

void TProcessamentoCaixa::AbreParametros()
{
    // Read with the box's line, for this company: taken once, never into a later box.
    if (std::exchange(parametrosLidos_, std::nullopt) != caixa.vEmpresa) {
        Q_Parametros.close();
        Q_Parametros.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(caixa.vEmpresa);
        Q_Parametros.open();
    }
    if (!Q_Parametros.isEmpty())
        horaCaixa_ = Q_Parametros.fieldByName(QStringLiteral("hora_servidor")).asDateTime();
    diaBusca_ = DiaProducao(agora(), texto(Q_Parametros, "hora_inicio_dia"));
}

void TProcessamentoCaixa::BuscaOrdemProducao(const QString& codigo)
{
    vIdTabelaPcP = -1;
    detalhesLidos_.reset();
    if (Operacao == QLatin1String("RE"))
        return; // reprocessing keeps the previous box's order query

    AbreParametros();
    const QString produto = caixa.FCodigoProduto.isEmpty() || codigo.isEmpty() ? QStringLiteral("0") : codigo;
    BuscaOrdem busca;
    busca.empresa = janela.empresaSelecionada;
    busca.produto = produto;
    busca.dia = diaBusca_;
    busca.linha = caixa.vLinhaProducao;
    busca.processo = janela.idProcesso;
    busca.hoje = agora().date();
    busca.soPrioridade = texto(Q_LinhaProducao, "tipo_processo") == QLatin1String("I");
    busca.codigoProduto = codigo;
    busca.permiteSelecionarOp = numero(Q_LinhaProducao, "permite_selecionar_op");
    Query& q = Q_OrdemProducao;
    q.close();
    const auto provavel = itemProvavel_;
    AbreBuscaOrdem(q, busca, provavel ? PreparaDetalhes(codigo, provavel->first, provavel->second) : QList<Query*>());
    detalhesLidos_ = provavel;
    q.first();
    if (OrdemEscolhida() == 0) {
        caixa.vERRO = errosestacao::ERROR_0006;
        return;
    }
    generica = numero(q, "generica");
    vIdTabelaPcP = numero(q, "ordem_candidata");
    data_etiqueta_informada_op = !nulo(q, "data_etiqueta_candidata");
}

namespace
{
// Planned once per session. Only for statements whose plan does not depend on the values: the
// order search (planning it costs more than a box's whole run) and the product's details (key
// look-ups, planned for every box of a session's first few otherwise). Others' plans do depend on
// them (a pre-label by id or by day, the window's records since an id). The product's tare (key
// look-ups as well) and its label layout go with its details.
void abreComPlanoUnico(Query& q, const QList<Query*>& junto = {})
{
    platform::db::GenericPlans planoUnico(q.databaseName());
    Query::openTogether(QList<Query*> { &q } + junto);
}
} // namespace

void TProcessamentoCaixa::PreparaDetalhesProduto(
    Query& q, double ordem, double item, const QString& codigo, const QString& origem)
{
    q.close();
    q.paramByName(QStringLiteral("ordem_producao")).setAsFloat(ordem);
    q.paramByName(QStringLiteral("id_item_tabela_pcp")).setAsFloat(item);
    q.paramByName(QStringLiteral("codigo_produto")).setAsString(codigo);
    q.paramByName(QStringLiteral("origem")).setAsString(origem);
}

// The product's details in the order's item, with the tare and the item's label layout, set up to
// be read in one round trip.
QList<Query*> TProcessamentoCaixa::PreparaDetalhes(const QString& codigo, double ordem, double item)
{
    PreparaDetalhesProduto(Q_DetalhesProduto, ordem, item, codigo, Origem);
    PreparaTara(codigo, item);
    QList<Query*> junto { &Q_DetalhesProduto, &Q_Tara };
    layoutOrdemLido_.reset();
    if (Operacao != QLatin1String("RE")) {
        const QVariantList chave = ChaveLayoutOrdem(codigo, ordem);
        PreparaLayoutOrdem(chave);
        junto << &Q_Layout_Ordem;
        layoutOrdemLido_ = chave;
    }
    return junto;
}

void TProcessamentoCaixa::AbreBuscaOrdem(Query& q, const BuscaOrdem& busca, const QList<Query*>& junto)
{
    q.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(busca.empresa);
    q.paramByName(QStringLiteral("codigo_busca")).setAsString(busca.produto);
    q.paramByName(QStringLiteral("codigo_aparado")).setAsString(platform::Trim(busca.produto));
    q.paramByName(QStringLiteral("data")).setAsDate(busca.dia);
    q.paramByName(QStringLiteral("data_seguinte")).setAsDate(busca.dia.addDays(1));
    q.paramByName(QStringLiteral("id_linha_producao")).setAsFloat(busca.linha);
    q.paramByName(QStringLiteral("id_processo")).setAsFloat(busca.processo);
    q.paramByName(QStringLiteral("hoje")).setAsDate(busca.hoje);
    q.paramByName(QStringLiteral("so_prioridade")).setAsFloat(busca.soPrioridade ? 1 : 0);
    q.paramByName(QStringLiteral("codigo_produto")).setAsString(busca.codigoProduto);
    q.paramByName(QStringLiteral("permite_selecionar_op")).setAsFloat(busca.permiteSelecionarOp);
    abreComPlanoUnico(q, junto);
}

// A new session's first boxes would pay for its first plans, the order search's above all (tens
// of milliseconds each time, and twice: once before it is prepared, once after): they are made
// here, before the line's first reading is taken, in a unit that writes nothing and is rolled back.
// A failure only leaves the work to the first box.
void TProcessamentoCaixa::PreparaSessao(double linha)
{
    try {
        const QString banco = Q_OrdemProducao.databaseName();
        platform::db::Transaction unidade(banco);
        BuscaOrdem busca;
        busca.produto = QStringLiteral("0");
        busca.linha = linha;
        busca.dia = QDate::currentDate();
        busca.hoje = busca.dia;
        Query ordem(banco);
        ordem.setSql(Q_OrdemProducao.sql());
        Query detalhes(banco);
        detalhes.setSql(Q_DetalhesProduto.sql());
        for (int vez = 0; vez < 2; ++vez) { // the second time they are prepared
            AbreBuscaOrdem(ordem, busca);
            ordem.close();
            PreparaDetalhesProduto(detalhes, 0, 0, QString(), QString());
            abreComPlanoUnico(detalhes);
            detalhes.close();
        }
    } catch (const std::exception& e) {
        qCWarning(platform::lcStation).noquote() << "preparing the database session failed:" << e.what();
    }
}

// The order of the order query's current row; 0 when it has none, also before any search (a
// reprocessing line's first box).
double TProcessamentoCaixa::OrdemEscolhida() const
{
    return Q_OrdemProducao.fieldExists(QStringLiteral("id_tabela_pcp"))
        ? numero(Q_OrdemProducao, "id_tabela_pcp")
        : 0;
}

void TProcessamentoCaixa::CarregaDetalhesProduto(const QString& codigo)
{
    if (codigo.isEmpty() || codigo == QLatin1String("0"))
        return;
    BuscaOrdemProducao(codigo);
    if (OrdemEscolhida() == 0) {
        caixa.vERRO = errosestacao::ERROR_0006;
        return;
    }
    caixa.numero_op = texto(Q_OrdemProducao, "id_tabela_pcp");
    caixa.vERRO.clear();
    const std::pair item { numero(Q_OrdemProducao, "id_tabela_pcp"), numero(Q_OrdemProducao, "id_item_tabela_pcp") };
    if (std::exchange(detalhesLidos_, std::nullopt) != item) {
        const QList<Query*> junto = PreparaDetalhes(codigo, item.first, item.second);
        abreComPlanoUnico(*junto.first(), junto.mid(1));
    }
    // Without its details the box would take no product number, no dates and the previous box's
    // limits.
    itemProvavel_.reset();
    if (Q_DetalhesProduto.isEmpty()) {
        caixa.vERRO = errosestacao::ERROR_0029;
        return;
    }
    itemProvavel_ = item;

    // The item's state comes with its details.
    if (texto(Q_DetalhesProduto, "situacao_item") == QLatin1String("C")) {
        caixa.vERRO = errosestacao::ERROR_0016;
        return;
    }
    caixa.vIdProcesso = numero(Q_DetalhesProduto, "id_processo_item");
    caixa.idioma_padrao = numero(Q_DetalhesProduto, "id_idioma");
    caixa.FSequencialProduto = texto(Q_DetalhesProduto, "sequencial_produto");

    LeDetalhesProduto();
    AplicaTara();
    LeControlePecas();
}

void TProcessamentoCaixa::LeDetalhesProduto()
{
    const Query& d = Q_DetalhesProduto;
    if (Operacao != QLatin1String("RE") && v_origem != QLatin1String("T") && !nulo(d, "id_parametro_lote")) {
        parametro_lote = numero(d, "id_parametro_lote");
        operacao_lote = texto(d, "operacao_lote");
        numero_lote = texto(d, "numero_lote");
    }
    const double pesoBruto = numero(d, "peso_bruto");
    peso_maximo = numero(d, "limite_maximo_peso") > 0 ? numero(d, "limite_maximo_peso") : pesoBruto * 1.7;
    peso_minimo = numero(d, "limite_minimo_peso") > 0 ? numero(d, "limite_minimo_peso") : pesoBruto * 0.7;
    peca_minima = numero(d, "qtd_minima_pecas");
    peca_maxima = numero(d, "qtd_maxima_pecas");
    CalculaDatasProducao();
    caixa.data_Validade = ValidadeDoItem();
    sexo = texto(d, "sexo");
}

// The item's validity date: from the label date, or from the slaughter date when the product
// counts validity from slaughter; then the production day plus the item's or product's days.
QVariant TProcessamentoCaixa::ValidadeDoItem() const
{
    const Query& d = Q_DetalhesProduto;
    const int dias = int(numero(d, "dias_validade"));
    if (Operacao == QLatin1String("RE") || Origem == QLatin1String("T"))
        return QDateTime(p_data.addDays(dias), QTime(0, 0));
    const QString tipo = texto(d, "tipo_validade");
    const char* base = tipo.isEmpty() || tipo == QLatin1String("E") ? "data_etiqueta" : "data_abate";
    if (!nulo(d, base) && !nulo(d, "dias_validade"))
        return QDateTime(data(d, base).addDays(dias), QTime(0, 0));
    if (dias > 0)
        return QDateTime(p_data.addDays(dias), QTime(0, 0));
    Query q;
    q.setSql(QStringLiteral("select dias_validade from kavro_ven.produto where codigo_produto = :codigo"));
    q.paramByName(QStringLiteral("codigo")).setAsString(texto(d, "codigo_produto"));
    q.open();
    return QDateTime(p_data.addDays(int(numero(q, "dias_validade"))), QTime(0, 0));
}

void TProcessamentoCaixa::CalculaDatasProducao()
{
    tipo_movimento = numero(Q_Parametros, "producao");
    QDate dia = diaBusca_;
    if (Q_DetalhesProduto.active() && !nulo(Q_DetalhesProduto, "data_producao"))
        dia = data(Q_DetalhesProduto, "data_producao");
    caixa.data_producao = QDateTime(dia, QTime(0, 0));
    caixa.data_abate = nulo(Q_DetalhesProduto, "data_abate")
        ? QVariant(agora())
        : QVariant(QDateTime(data(Q_DetalhesProduto, "data_abate"), {}));
    if (!nulo(Q_DetalhesProduto, "data_etiqueta"))
        data_impressa = QDateTime(data(Q_DetalhesProduto, "data_etiqueta"), QTime(0, 0));
    else
        data_impressa = caixa.data_producao;
    p_data = dia;
}

void TProcessamentoCaixa::PreparaTara(const QString& codigo, double item)
{
    Q_Tara.close();
    Q_Tara.paramByName(QStringLiteral("codigo_produto")).setAsString(codigo);
    Q_Tara.paramByName(QStringLiteral("id_item_tabela_pcp")).setAsFloat(item);
    // Empty or "0" pieces keep the previous box's piece count.
    if (!caixa.FPecas.isEmpty() && caixa.FPecas != QLatin1String("0"))
        Q_Tara.paramByName(QStringLiteral("p_qtd_pc")).setAsFloat(caixa.FPecas.toDouble());
}

void TProcessamentoCaixa::AplicaTara()
{
    p_pesoCarretilha = p_pesoGancheira = peso_embalagem_externa = tara_embalagem = 0;
    taraAgregada = peso_embalagem_agregado = p_tara = 0;
    if (!Q_DetalhesProduto.active() || !Q_Tara.active())
        return;
    vUtilizaEmbalagemPlastica = numero(Q_Tara, "utiliza_embalagem_plastica");
    peso_embalagem_externa = PesoAoGrama(numero(Q_Tara, "peso_embalagem"));
    tara_embalagem = PesoAoGrama(numero(Q_Tara, "tara_embalagem"));
    double correcao = 0;
    if (vUtilizaEmbalagemPlastica == 1) {
        peso_embalagem_agregado = numero(Q_Tara, "peso_embalagem_plastica");
        taraAgregada = peso_embalagem_externa;
        correcao = peso_embalagem_externa - peso_embalagem_agregado;
    }
    const double prg = numero(Q_Tara, "tara_embalagem_prg");
    p_tara = (prg > 0 ? prg : numero(Q_Tara, "tara_total")) - correcao;
    if (texto(Q_DetalhesProduto, "tipo_classificacao") == QLatin1String("CCO")) {
        const double carretilha = numero(Q_DetalhesProduto, "tara_carretilha");
        p_pesoCarretilha = carretilha > 0 ? carretilha : numero(Q_Parametros, "tara_carretilha");
        if (numero(Q_DetalhesProduto, "utiliza_gancheira") == 1) {
            const double gancheira = numero(Q_DetalhesProduto, "tara_gancheira");
            p_pesoGancheira = gancheira > 0 ? gancheira : numero(Q_Parametros, "tara_gancheira");
        }
    }
    p_tara = PesoAoGrama(p_tara + p_pesoCarretilha + p_pesoGancheira);
}

void TProcessamentoCaixa::LeControlePecas()
{
    utilizaControlePC = false;
    DataProducaoDataAbate = false;
    if (texto(Q_DetalhesProduto, "operacao") != QLatin1String("P"))
        return;
    Query q;
    if (!nulo(Q_DetalhesProduto, "id_ordem_venda")) {
        q.setSql(
            QStringLiteral("select d.utiliza_controle_peca, d.data_producao_data_abate\n"
                           "  from kavro_ven.ordem_venda ov\n"
                           "  join kavro_pec.destino_abate d on d.id_destino_abate = ov.id_destino_abate\n"
                           " where ov.id_ordem_venda = :id_ordem_venda"));
        q.paramByName(QStringLiteral("id_ordem_venda"))
            .setAsFloat(numero(Q_DetalhesProduto, "id_ordem_venda"));
    } else {
        q.setSql(QStringLiteral("select d.utiliza_controle_peca, d.data_producao_data_abate\n"
                                "  from kavro_pec.destino_abate d\n"
                                " where d.mercado_interno = 1 and d.tipo_destino = 'D'\n"
                                " order by d.id_destino_abate limit 1"));
    }
    // The order's destination for the lot separation goes in the same round trip. The two fail
    // together: the piece control's own read is then tried alone, so that only it decides the flags,
    // and the lot separation reads its destination again.
    const auto abreNoPasso = [](const QList<Query*>& queries) {
        try {
            platform::db::Savepoint passo;
            Query::openTogether(queries);
            passo.release();
            return true;
        } catch (const std::exception& e) {
            if (platform::db::DbError::endsUnit(e))
                throw;
            return false;
        }
    };
    const QVariantList destino = ChaveDestinoOP();
    PreparaDestinoOP(destino);
    if (abreNoPasso({ &q, &Q_DestinoOP }))
        destinoLido_ = destino;
    else if (!abreNoPasso({ &q }))
        return; // a destination that cannot be read switches both flags off
    if (q.isEmpty())
        return;
    utilizaControlePC = numero(q, "utiliza_controle_peca") == 1
        && numero(Q_LinhaProducao, "desativar_controle_pc_produz") == 0;
    DataProducaoDataAbate = numero(q, "data_producao_data_abate") == 1;
}

// The item is closed once what its lot entries hold reaches the quantity to produce (with its
// tolerance, as the product details read it). The item keeps what its lot entries of its product
// booked (counted and weighed by the lot entries' triggers), so the check is one row's update
// whatever the item's day holds.
void TProcessamentoCaixa::VerificaQuantidadeProduzida()
{
    PreparaFechamentoItem();
    FechamentoItem(Q_Aux.execSql());
}

// At least one box: an item is closed by a box, so one without any (its only box taken back) is
// open, whatever its quantity.
QString TProcessamentoCaixa::CondicaoItemCompleto()
{
    return QStringLiteral(
        "(qtd_caixas_produzidas > 0 and COALESCE(quantidade_produzir * (1 + COALESCE(tolerancia, 0) / 100.0), 0)\n"
        "     <= case when COALESCE(tipo_unidade_medida, 'U') = 'U' then qtd_caixas_produzidas\n"
        "             else peso_caixas_produzidas end)");
}

void TProcessamentoCaixa::PreparaFechamentoItem()
{
    Q_Aux.close();
    Q_Aux.setSql(
        QStringLiteral(
            "update kavro_pcp.item_tabela_pcp set situacao = 'C'\n"
            " where id_item_tabela_pcp = :id_item_tabela_pcp and sequencial_produto = :sequencial_produto\n"
            "   and %1")
            .arg(CondicaoItemCompleto()));
    Q_Aux.paramByName(QStringLiteral("id_item_tabela_pcp"))
        .setAsFloat(numero(Q_DetalhesProduto, "id_item_tabela_pcp"));
    Q_Aux.paramByName(QStringLiteral("sequencial_produto"))
        .setAsFloat(numero(Q_DetalhesProduto, "sequencial_produto"));
}

void TProcessamentoCaixa::FechamentoItem(qint64 linhasFechadas)
{
    if (linhasFechadas > 0) {
        escritas_.itemFechado = numero(Q_DetalhesProduto, "id_item_tabela_pcp");
        escritas_.situacaoItem = Q_DetalhesProduto.fieldByName(QStringLiteral("situacao_item")).value();
    }
}
