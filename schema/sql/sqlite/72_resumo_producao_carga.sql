-- Records written before the summary existed (an older data folder): added once as it is created.
insert into kavro_pcp.resumo_producao_movimento
select 1, id_linha_producao, data_criacao, mensagem_erro, 1, id_lote_entrada
  from kavro_pcp.producao_automatica
 where origem_automatica = 1 and data_criacao IS NOT NULL;
