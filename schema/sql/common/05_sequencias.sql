-- Identifier sequences. Values are taken outside any transaction; gaps are normal.
create sequence kavro_pcp.sq_producao_automatica;
create sequence kavro_pcp.sq_lote_entrada;
create sequence kavro_pcp.sq_numero_caixa;
create sequence kavro_pcp.sq_lote_separacao;
create sequence kavro_pcp.sq_lote_entrada_lote_abate;
create sequence kavro_pcp.sq_segunda_via;
create sequence kavro_pcp.sq_conta_corrente_lote;
create sequence kavro_pcp.sq_historico_horas_tabela_pcp;
create sequence kavro_pcp.sq_tabela_pcp start with 100000;
create sequence kavro_pcp.sq_item_tabela_pcp start with 100000;
create sequence kavro_pcp.sq_pre_etiqueta start with 2000000001;
