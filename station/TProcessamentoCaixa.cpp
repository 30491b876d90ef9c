#include "station/TProcessamentoCaixa.h"

#include "data/U_KAVRO.h"
#include "station/SqlEstacao.h"

#include <QHash>
#include <QRandomGenerator>

namespace
{

// Production control allows the order t of the company parameters pp.
QString controleProducaoPermite(const QString& historico)
{
    return QStringLiteral("(COALESCE(pp.utiliza_controle_producao, 0) = 0 or "
                          "(situacao_tabela_pcp(t.id_tabela_pcp) = 'Iniciada' and "
                          "situacao_historico(t.id_tabela_pcp) in (%1)))")
        .arg(historico);
}

const QString processoConfere
    = QStringLiteral("(:id_processo = 0 or COALESCE(i.id_processo, 0) = :id_processo)");

// The order may be shown on the line now, as its shifts there say. The shift routine is asked only
// for an order with shifts on the line: most orders have none, and the routine costs a candidate
// more than all its other checks.
QString emTurno(const QString& ordem, const QString& linha)
{
    return QStringLiteral("(not exists (select 1 from kavro_pcp.tabela_pcp_turno tt\n"
                          "               where tt.id_tabela_pcp = %1 and tt.id_linha_producao = %2)\n"
                          "    or COALESCE(visualizaopturno(%1, %2, 'I'), 1) = 1)")
        .arg(ordem, linha);
}

// The items of the company's default order and of the line's orders programmed for the day, for
// the product (any product for code '0'); the default order's only once its production control is
// released ('S'). Left out on a line of process type 'I'.
QString sqlOrdensPadrao()
{
    const QString colunas = QStringLiteral(
        "select t.id_tabela_pcp, i.id_item_tabela_pcp,\n"
        "       case when t.data_programacao is null then 1 else 0 end as generica,\n"
        "       i.data_etiqueta, %1 as conjunto, t.prioridade, i.prioridade_producao, t.descricao, t.operacao\n"
        "  from kavro_pcp.tabela_pcp t\n"
        "  join kavro_pcp.item_tabela_pcp i on i.id_tabela_pcp = t.id_tabela_pcp\n"
        "  join kavro_ven.produto p on p.sequencial_produto = i.sequencial_produto\n");
    const QString comum
        = QStringLiteral(
              "   and (p.codigo_produto = CAST(:codigo_busca AS varchar(20)) or CAST(:codigo_busca AS "
              "varchar(20)) = '0')\n"
              "   and i.situacao = 'A' and t.situacao = 'A' and t.id_linha_producao = :id_linha_producao\n"
              "   and :so_prioridade = 0 and ")
        + processoConfere + QStringLiteral("\n");
    return colunas.arg(1)
        + QStringLiteral("  join kavro_pcp.parametros pp on pp.id_tabela_pcp = t.id_tabela_pcp\n"
                         " where pp.codigo_empresa = :codigo_empresa\n")
        + comum + QStringLiteral("   and ") + controleProducaoPermite(QStringLiteral("'S'"))
        + QStringLiteral("\nunion all\n") + colunas.arg(2)
        + QStringLiteral("  left join kavro_pcp.parametros pp on pp.codigo_empresa = :codigo_empresa\n"
                         " where t.data_programacao >= :data and t.data_programacao < :data_seguinte\n")
        + comum + QStringLiteral("   and ") + controleProducaoPermite(QStringLiteral("'A', 'S'"));
}

// The line's items in shift for exactly the product code, or for the code without its blanks when
// the code as read finds none; only when no default or programmed order applies.
QString sqlOrdensPrioridade()
{
    return QStringLiteral(
               "select t.id_tabela_pcp, t.prioridade, i.prioridade_producao, i.id_item_tabela_pcp,\n"
               "       case when t.data_programacao is null then 1 else 0 end as generica, i.data_etiqueta,\n"
               "       case when p.codigo_produto = CAST(:codigo_busca AS varchar(20)) then 1 else 0 end "
               "as exato,\n"
               "       t.descricao, t.operacao\n"
               "  from kavro_pcp.item_tabela_pcp i\n"
               "  join kavro_pcp.tabela_pcp t on t.id_tabela_pcp = i.id_tabela_pcp\n"
               "  join kavro_ven.produto p on p.sequencial_produto = i.sequencial_produto\n"
               "  left join kavro_pcp.parametros pp on pp.codigo_empresa = t.codigo_empresa\n"
               " where i.situacao = 'A' and t.situacao = 'A' and t.id_linha_producao = :id_linha_producao\n"
               "   and p.codigo_produto in (CAST(:codigo_busca AS varchar(20)), CAST(:codigo_aparado AS "
               "varchar(20)))\n"
               "   and not exists (select 1 from padrao)\n"
               "   and ")
        + processoConfere + QStringLiteral("\n   and ")
        + emTurno(QStringLiteral("t.id_tabela_pcp"), QStringLiteral("t.id_linha_producao"))
        + QStringLiteral("\n   and ") + controleProducaoPermite(QStringLiteral("'A', 'S'"));
}

// The whole order search in one statement. An order or item without a priority comes after
// every prioritised one, on SQLite as on the server (SQLite alone would sort NULL first). The candidate orders are the default and programmed
// ones when any applies, else the priority ones; each row also carries the first candidate's
// order, label date and kind. Then the candidates' items for the product that are not concluded;
// when the line does not let the operator choose, only the first of them by order and item
// priority.
QString sqlOrdemProducao()
{
    const QString candidatos = QStringLiteral("select c.id_tabela_pcp from candidatos c");
    const QString itens = QStringLiteral(
        "select i2.id_item_tabela_pcp\n"
        "  from kavro_pcp.item_tabela_pcp i2\n"
        "  join kavro_pcp.tabela_pcp t2 on t2.id_tabela_pcp = i2.id_tabela_pcp\n"
        "  join kavro_ven.produto p2 on p2.sequencial_produto = i2.sequencial_produto\n"
        " where i2.id_tabela_pcp in (%1)\n"
        "   and p2.codigo_produto = CAST(:codigo_produto AS varchar(20)) and i2.situacao <> 'C'\n"
        " order by t2.prioridade NULLS LAST, i2.prioridade_producao NULLS LAST, t2.id_tabela_pcp, i2.id_item_tabela_pcp\n"
        " limit 1")
        .arg(candidatos);
    return QStringLiteral("with padrao as materialized (\n") + sqlOrdensPadrao()
        + QStringLiteral("),\nprioridade as materialized (\n") + sqlOrdensPrioridade()
        + QStringLiteral(
            "),\n"
            "candidatos as materialized (\n"
            "select id_tabela_pcp, generica, data_etiqueta, prioridade, descricao, operacao,\n"
            "       row_number() over (order by conjunto, prioridade NULLS LAST, prioridade_producao NULLS LAST, id_tabela_pcp,\n"
            "                                   id_item_tabela_pcp) as ordem\n"
            "  from padrao\n"
            "union all\n"
            "select id_tabela_pcp, generica, data_etiqueta, prioridade, descricao, operacao,\n"
            "       row_number() over (order by prioridade NULLS LAST, prioridade_producao NULLS LAST, COALESCE(data_etiqueta, "
            ":hoje),\n"
            "                                   id_tabela_pcp, id_item_tabela_pcp)\n"
            "  from prioridade\n"
            " where exato = 1 or not exists (select 1 from prioridade x where x.exato = 1)),\n"
            // Every candidate is on the station's line. Checked here, the shift is asked once per
            // candidate; on the order table it was asked for every order ever made. The candidates
            // carry the order's columns the result needs, so that nothing below reads the order
            // table beyond them (a generic plan misjudges the candidates' count and scans it).
            "em_turno as materialized (\n"
            "select distinct id_tabela_pcp, prioridade, descricao, operacao from candidatos\n"
            " where ")
        + emTurno(QStringLiteral("candidatos.id_tabela_pcp"), QStringLiteral(":id_linha_producao"))
        + QStringLiteral(
            "),\n"
            "primeira as (select id_tabela_pcp, generica, data_etiqueta from candidatos order by ordem limit 1)\n"
            "select t.id_tabela_pcp, CAST(t.id_tabela_pcp AS varchar(20)) || ' - ' || COALESCE(t.descricao, '') "
            "as descricao,\n"
            "       t.operacao, it.id_item_tabela_pcp, it.situacao, it.codigo_produto, it.prioridade_producao,\n"
            "       it.codigo_almoxarifado, it.imprime_etiqueta_pallet, it.id_layout_etiqueta_pallet,\n"
            "       it.quantidade_produzida_pallet, it.unidade_produzida_pallet, it.enderecar_automaticamente,\n"
            "       it.id_endereco_almoxarifado, it.pallet_distinto, it.exige_etiqueta_interna,\n"
            "       pr.id_tabela_pcp as ordem_candidata, pr.generica, pr.data_etiqueta as data_etiqueta_candidata\n"
            "  from em_turno t\n"
            "  cross join primeira pr\n"
            "  left join (select i.id_tabela_pcp, i.id_item_tabela_pcp, i.situacao, p.codigo_produto,\n"
            "                    i.prioridade_producao, m.codigo_almoxarifado, i.imprime_etiqueta_pallet,\n"
            "                    i.id_layout_etiqueta_pallet, i.quantidade_produzida_pallet,\n"
            "                    case when i.unidade_produzida_pallet = 'C' then 'Cx' else 'Kg' end "
            "as unidade_produzida_pallet,\n"
            "                    i.enderecar_automaticamente, i.id_endereco_almoxarifado, i.pallet_distinto,\n"
            "                    d.exige_etiqueta_interna\n"
            "               from kavro_pcp.item_tabela_pcp i\n"
            "               join kavro_pcp.tabela_pcp ti on ti.id_tabela_pcp = i.id_tabela_pcp\n"
            "               join kavro_ven.produto p on p.sequencial_produto = i.sequencial_produto\n"
            "               left join kavro_mat.material m on m.codigo_material = p.codigo_material\n"
            "               left join kavro_ven.ordem_venda ov\n"
            "                      on ov.id_ordem_venda = COALESCE(ti.id_ordem_venda, i.id_ordem_venda)\n"
            "               left join kavro_pec.destino_abate d on d.id_destino_abate = ov.id_destino_abate\n"
            "              where i.id_tabela_pcp in (")
        + candidatos
        + QStringLiteral(")\n"
                         "                and p.codigo_produto = CAST(:codigo_produto AS varchar(20))\n"
                         "                and i.situacao <> 'C'\n"
                         "                and (:permite_selecionar_op <> 0 or i.id_item_tabela_pcp = (")
        + itens
        + QStringLiteral("))) it\n"
                         "         on it.id_tabela_pcp = t.id_tabela_pcp\n"
                         " order by t.prioridade NULLS LAST, t.id_tabela_pcp, it.prioridade_producao NULLS LAST, it.id_item_tabela_pcp");
}

QString sqlDetalhesProduto()
{
    return QStringLiteral(
        "select distinct p.sequencial_produto, p.codigo_produto, p.descricao, p.id_embalagem,\n"
        "       COALESCE(e.peso_embalagem, 0) as peso_embalagem, p.tipo_classificacao, "
        "p.tara_classificacao,\n"
        "       p.tara_gancheira, p.tara_carretilha, p.utiliza_gancheira, p.permite_peso_padrao,\n"
        "       p.tipo_peso_padrao, p.peso_liquido, p.variacao_peso_padrao_minimo,\n"
        "       p.variacao_peso_padrao_maximo, p.peso_bruto, p.tipo_validade, m.id_layout_exp,\n"
        "       i.id_tabela_pcp, i.id_item_tabela_pcp, COALESCE(t.id_ordem_venda, i.id_ordem_venda) as "
        "id_ordem_venda,\n"
        "       i.data_producao, t.operacao, COALESCE(i.qtd_minima_pecas, 0) as qtd_minima_pecas,\n"
        "       COALESCE(i.qtd_maxima_pecas, 0) as qtd_maxima_pecas,\n"
        "       i.quantidade_produzir * (1 + COALESCE(i.tolerancia, 0) / 100.0) as quantidade_produzir,\n"
        "       COALESCE(i.dias_validade, p.dias_validade) as dias_validade,\n"
        "       COALESCE(i.tipo_unidade_medida, 'U') as tipo_unidade_medida,\n"
        "       COALESCE(i.limite_minimo_peso, 0) as limite_minimo_peso,\n"
        "       COALESCE(i.limite_maximo_peso, 0) as limite_maximo_peso,\n"
        "       pl.numero_lote, pl.operacao_lote, i.id_parametro_lote, i.tara_ordem_producao,\n"
        "       COALESCE(i.id_idioma, lx.id_idioma) as id_idioma, i.data_etiqueta,\n"
        "       COALESCE(i.imprime_validade, 1) as imprime_validade, i.tara_embalagem as "
        "tara_embalagem_ordem,\n"
        "       i.data_abate, COALESCE(i.dias_congelamento, p.dias_congelamento) as dias_congelamento, "
        "i.sexo,\n"
        "       lx.ativo, i.lote_abate_etiqueta, i.situacao as situacao_item, i.id_processo as id_processo_item,\n"
        "       case when t.operacao = 'P' and (COALESCE(p.exige_etiqueta_interna, 0) = 1\n"
        "                                      or COALESCE(d.exige_etiqueta_interna, 0) = 1) then 1 else 0 "
        "end\n"
        "         as exige_etiqueta_interna\n"
        "  from kavro_ven.produto p\n"
        "  left join kavro_ven.embalagem e on e.id_embalagem = p.id_embalagem\n"
        "  left join kavro_mat.material m on m.codigo_material = p.codigo_material\n"
        "  left join kavro_ven.layout_exp lx on lx.id_layout_exp = m.id_layout_exp\n"
        "  left join kavro_ven.linha_produto lp on lp.id_linha_produto = p.id_linha_produto\n"
        "  left join kavro_pcp.item_tabela_pcp i on i.sequencial_produto = p.sequencial_produto\n"
        "        and i.id_tabela_pcp = :ordem_producao and i.id_item_tabela_pcp = :id_item_tabela_pcp\n"
        "  left join kavro_pcp.tabela_pcp t on t.id_tabela_pcp = i.id_tabela_pcp\n"
        "  left join kavro_pcp.parametro_lote pl on pl.id_parametro_lote = i.id_parametro_lote\n"
        "  left join kavro_ven.ordem_venda ov on ov.id_ordem_venda = COALESCE(t.id_ordem_venda, "
        "i.id_ordem_venda)\n"
        "  left join kavro_pec.destino_abate d on d.id_destino_abate = ov.id_destino_abate\n"
        " where p.codigo_produto = CAST(:codigo_produto AS varchar(20))\n"
        "   and COALESCE(t.origem, lp.origem) = CAST(:origem AS varchar(1))");
}

QString sqlTara()
{
    const QString pesoEmbalagem
        = QStringLiteral("case when COALESCE(i.tara_ordem_producao, 0) <> 0 then i.tara_ordem_producao "
                         "else COALESCE(e.peso_embalagem, 0) end");
    return QStringLiteral(
        "select COALESCE(e.utiliza_embalagem_plastica, 0) as utiliza_embalagem_plastica,\n"
        "       COALESCE(e.peso_embalagem_plastica, 0) as peso_embalagem_plastica,\n"
        "       %1 as peso_embalagem,\n"
        "       COALESCE(i.tara_embalagem, 0) + COALESCE(i.tara_ordem_producao, 0) as tara_embalagem_prg,\n"
        "       COALESCE(i.tara_embalagem, peso_bruto_produto(p.codigo_produto, :p_qtd_pc) - (%1)) "
        "as tara_embalagem,\n"
        "       peso_bruto_produto(p.codigo_produto, :p_qtd_pc) as tara_total\n"
        "  from kavro_ven.produto p\n"
        "  left join kavro_ven.embalagem e on e.id_embalagem = p.id_embalagem\n"
        "  left join kavro_pcp.item_tabela_pcp i on i.sequencial_produto = p.sequencial_produto\n"
        "        and i.id_item_tabela_pcp = :id_item_tabela_pcp\n"
        " where p.codigo_produto = CAST(:codigo_produto AS varchar(20))")
        .arg(pesoEmbalagem);
}

} // namespace

TProcessamentoCaixa::TProcessamentoCaixa(TEstadoCaixa& caixa, qint32& codigoSIF)
    : caixa(caixa)
    , codigoSIF(codigoSIF)
{
    sorteio = [](int low, int high) { return int(QRandomGenerator::global()->bounded(low, high)); };
    Q_Parametros.setSql(QStringLiteral(
        "select t.producao, t.reprocessamento, t.reclassificacao, t.hora_inicio_dia, t.tara_carretilha,\n"
        "       t.tara_gancheira, t.informar_layout_reprocesso, t.utiliza_controle_producao,\n"
        "       tm.codigo_especie as especie_producao, sysdate() as hora_servidor\n"
        "  from kavro_pcp.parametros t\n"
        "  left join kavro_mat.tipo_movimentacao tm on tm.codigo_tipo_movimentacao = t.producao\n"
        " where t.codigo_empresa = :codigo_empresa"));
    // The window's text: only a line the station may drive (else ERROR_0014).
    Q_LinhaProducao.setSql(sqlestacao::Q_LinhaProducao());
    Q_OrdemProducao.setSql(sqlOrdemProducao());
    Q_DetalhesProduto.setSql(sqlDetalhesProduto());
    Q_Tara.setSql(sqlTara());
    CriaQuerysLote();
    CriaQuerysCaixa();
    CriaQuerysEtiqueta();
}

TProcessamentoCaixa::~TProcessamentoCaixa() = default;

QDateTime TProcessamentoCaixa::agora() const
{
    if (relogioServidor)
        return relogioServidor();
    if (horaCaixa_.isValid())
        return horaCaixa_;
    return DataHoraServidor();
}

// The company's parameters come in the same round trip, for the company known so far (the box's
// pre-label's): the box's order search takes them when the line is that company's.
bool TProcessamentoCaixa::AbreLinhaProducao(qint32 linha)
{
    caixa.vLinhaProducao = linha;
    PreparaLinhaProducao(linha, caixa.vEmpresa);
    platform::db::Query::openTogether({ &Q_LinhaProducao, &Q_Parametros });
    return LinhaProducaoLida();
}

void TProcessamentoCaixa::PreparaLinhaProducao(qint32 linha, double empresa)
{
    Q_LinhaProducao.close();
    Q_LinhaProducao.paramByName(QStringLiteral("id_linha_producao")).setAsFloat(linha);
    Q_Parametros.close();
    Q_Parametros.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(empresa);
    parametrosLidos_.reset();
    linhaPreparada_ = { linha, empresa };
}

// The line and its company's parameters as read for linhaPreparada_.
bool TProcessamentoCaixa::LinhaProducaoLida()
{
    parametrosLidos_ = linhaPreparada_.second;
    linhaProvavel_ = linhaPreparada_;
    if (Q_LinhaProducao.isEmpty())
        return false;
    caixa.vEmpresa = Q_LinhaProducao.fieldByName(QStringLiteral("codigo_empresa")).asFloat();
    return true;
}

void TProcessamentoCaixa::DefineOrigem()
{
    Operacao = Q_LinhaProducao.fieldByName(QStringLiteral("tipo_processo")).asString();
    v_origem = Operacao;
    static const QHash<QString, QString> origens { { QStringLiteral("D"), QStringLiteral("P") },
        { QStringLiteral("E"), QStringLiteral("E") }, { QStringLiteral("M"), QStringLiteral("M") },
        { QStringLiteral("I"), QStringLiteral("I") }, { QStringLiteral("T"), QStringLiteral("T") } };
    Origem = origens.value(Operacao, Origem);
}
