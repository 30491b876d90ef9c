/*
 * Builds the SQL statement that works out how many pieces of a product may still be produced for
 * one order item. Two partial counts, of carcass and of boning weighings, are kept as text and
 * spliced into the main query, where they refer to its aliases I, P and T. The inner select x
 * gathers the heads, the factor and the quantities already produced, and the outer select does the
 * arithmetic. Nothing is executed here, and both parameters are still to be bound.
 */
#include "data/ControlePecas.h"

// With 10 heads, a factor of 2, 5 pieces of the product, a group total of 2 heads and 3
// composition pieces, the result is 20 - (5 + 4 + 3) = 8. Nothing clamps it, so overproduction
// gives a negative number. A null factor on the item makes the result null, because f has no
// default. No row comes back when the item does not exist or its product has another code.
QString SqlQuantidadePcRestante()
{
    // Pieces left for item I of product P in its order: heads that entered production times the
    // item's traceability factor, less what the product, its group and its composition produced.
    const QString cabecasCarcaca = QStringLiteral(
        "select count(*) from kavro_pec.carcaca_pesagem cp\n"
        "   join kavro_pec.registro_abate ra on ra.id_registro_abate = cp.id_registro_abate\n"
        "   join kavro_pec.lote_abate la on la.id_lote_abate = ra.id_lote_abate\n"
        "   join kavro_pec.ordem_compra_gado ocg on ocg.id_ordem_compra_gado = la.id_ordem_compra_gado\n"
        "   join kavro_pcp.linha_producao lc on lc.id_linha_producao = cp.id_linha_producao and "
        "lc.tipo_processo = 'M'\n"
        "  where cp.id_item_tabela_pcp = I.id_item_tabela_pcp and ocg.data_abate = T.data_programacao\n"
        "    and ocg.codigo_empresa = T.codigo_empresa");
    // Counts over the whole order, not just this item, since it filters on id_tabela_pcp. The %1
    // stands for the set operator: arg() fills the text once with "in" and once with "not in", and
    // the two counts are added.
    const QString desossa = QStringLiteral(
        "select count(*) from kavro_pec.pesagem_desossa pd\n"
        "   join kavro_pcp.ordem_producao op on op.id_ordem_producao = pd.id_ordem_producao\n"
        "   join kavro_pcp.linha_producao ld on ld.id_linha_producao = op.id_linha_producao and "
        "ld.tipo_processo = 'D'\n"
        "  where op.id_tabela_pcp = I.id_tabela_pcp\n"
        "    and pd.sequencial_produto %1 (select g.sequencial_produto from kavro_pcp.grupo_materia_prima g\n"
        "                                    where g.id_grupo = P.id_grupo)");
    // Other products of the group are turned into heads by their own factor, null or 0 counting as
    // 1, then into pieces of this product: 8 pieces at factor 4 are 2 heads, or 4 pieces at factor
    // 2. Among the products of the composition groups only the largest total counts, so 6 and 9
    // take away 9. The cabecasCarcaca text ends inside its where clause so that each use can
    // append its own condition and closing parenthesis. The final multiplication applies to the
    // last count alone, the one for an item without a sales order.
    return QStringLiteral(
               "select round(x.cabecas * x.f - (x.produzido + round(x.grupo * x.f, 2) + x.composicao), 2)\n"
               "         as quantidade_pc_restante\n"
               "  from (select I.fator_rastreabilidade_desossa as f,\n"
               "       COALESCE((select sum(le.quantidade) from kavro_pcp.lote_entrada le\n"
               "                  where le.id_tabela_pcp = I.id_tabela_pcp and le.sequencial_produto = "
               "P.sequencial_produto), 0)\n"
               "         as produzido,\n"
               "       COALESCE((select sum(le.quantidade / case when "
               "COALESCE(i2.fator_rastreabilidade_desossa, 1) = 0 then 1\n"
               "                                             else COALESCE(i2.fator_rastreabilidade_desossa, "
               "1) "
               "end)\n"
               "                   from kavro_pcp.lote_entrada le\n"
               "                   join kavro_pcp.item_tabela_pcp i2 on i2.id_item_tabela_pcp = "
               "le.id_item_tabela_pcp\n"
               "                                                    and i2.id_tabela_pcp = I.id_tabela_pcp\n"
               "                   join kavro_ven.produto p2 on p2.sequencial_produto = "
               "le.sequencial_produto\n"
               "                  where le.id_tabela_pcp = I.id_tabela_pcp and p2.id_grupo = P.id_grupo\n"
               "                    and p2.sequencial_produto <> P.sequencial_produto), 0) as grupo,\n"
               "       COALESCE((select max(s.total) from (select sum(le.quantidade) as total\n"
               "                   from kavro_pcp.lote_entrada le\n"
               "                   join kavro_ven.produto p3 on p3.sequencial_produto = "
               "le.sequencial_produto\n"
               "                  where le.id_tabela_pcp = I.id_tabela_pcp\n"
               "                    and p3.id_grupo in (select f.id_grupo from "
               "kavro_pcp.familia_composicao_produto f\n"
               "                                         where f.sequencial_produto = P.sequencial_produto)\n"
               "                  group by le.sequencial_produto) s), 0)\n"
               "     + COALESCE((select sum(le.quantidade) from kavro_pcp.lote_entrada le\n"
               "                  where le.id_tabela_pcp = I.id_tabela_pcp\n"
               "                    and le.sequencial_produto in (select f.sequencial_produto\n"
               "                          from kavro_pcp.familia_composicao_produto f where f.id_grupo = "
               "P.id_grupo)), 0)\n"
               "         as composicao,\n"
               "       (")
        + desossa.arg(QStringLiteral("in")) + QStringLiteral(")\n     + (")
        + desossa.arg(QStringLiteral("not in")) + QStringLiteral(")\n     + (") + cabecasCarcaca
        + QStringLiteral(
            "\n    and exists (select 1 from kavro_ven.ordem_venda ov\n"
            "                  join kavro_pec.destino_abate d on d.id_destino_abate = ov.id_destino_abate\n"
            "                 where ov.id_ordem_venda = I.id_ordem_venda\n"
            "                   and ((d.modelo_rastreabilidade = 'N' and ra.classificacao in ('EX', 'NR'))\n"
            "                        or (d.modelo_rastreabilidade in ('S', 'B') and ra.classificacao = "
            "'EX'))))\n"
            "     + (")
        + cabecasCarcaca
        + QStringLiteral("\n    and I.id_ordem_venda is null)\n"
                         "       * (select count(*) from kavro_pec.destino_abate dm where dm.mercado_interno "
                         "= 1 and dm.tipo_destino = 'D')\n"
                         "         as cabecas\n"
                         "  from kavro_pcp.item_tabela_pcp I\n"
                         "  join kavro_pcp.tabela_pcp T on T.id_tabela_pcp = I.id_tabela_pcp\n"
                         "  join kavro_ven.produto P on P.sequencial_produto = I.sequencial_produto\n"
                         " where I.id_item_tabela_pcp = :ID_ITEM_TABELA_PCP\n"
                         "   and P.codigo_produto = CAST(:CODIGO_PRODUTO AS varchar(20))) x");
}
