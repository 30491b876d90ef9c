-- Indexes for every column a per-box or per-label statement filters on: the cost of a box must
-- not grow with the tables.

create index ix_usuario_linha_linha on kavro_pcp.usuario_linha_producao (id_linha_producao);
create index ix_linha_fornecedor on kavro_pcp.linha_producao (fornecedor_esteira_automat);
create index ix_linha_processo_saida on kavro_pcp.linha_producao_processo (id_linha_producao, pesagem_saida, sequencia);

create unique index ux_parametro_balanca_estacao on kavro_pcp.parametro_balanca (codigo_empresa, estacao);
create index ix_parametro_balanca_upper on kavro_pcp.parametro_balanca ((upper(estacao)));
create index ix_parametro_balanca_item_pb on kavro_pcp.parametro_balanca_item (id_parametro_balanca, padrao);

create index ix_tabela_pcp_linha on kavro_pcp.tabela_pcp (id_linha_producao, situacao, data_programacao);
create index ix_tabela_pcp_programacao on kavro_pcp.tabela_pcp (data_programacao, id_linha_producao);
-- A line's orders of one day, without walking the line's earlier days.
create index ix_tabela_pcp_linha_dia on kavro_pcp.tabela_pcp (id_linha_producao, data_programacao);
create index ix_item_tabela_pcp_ordem on kavro_pcp.item_tabela_pcp (id_tabela_pcp, situacao, prioridade_producao);
create index ix_item_tabela_pcp_produto on kavro_pcp.item_tabela_pcp (sequencial_produto, situacao);
create index ix_item_tabela_pcp_ordem_prod on kavro_pcp.item_tabela_pcp (id_tabela_pcp, sequencial_produto);
create index ix_historico_horas_ordem on kavro_pcp.historico_horas_tabela_pcp (id_tabela_pcp, id_historico_horas_tabela_pcp);
create index ix_tabela_pcp_turno on kavro_pcp.tabela_pcp_turno (id_tabela_pcp, id_linha_producao);
create index ix_parametro_lote_numero on kavro_pcp.parametro_lote (numero_lote);
create index ix_ordem_producao_tabela on kavro_pcp.ordem_producao (id_tabela_pcp);
create index ix_familia_composicao_produto on kavro_pcp.familia_composicao_produto (sequencial_produto);
create index ix_grupo_familia on kavro_pcp.grupo (id_familia);
create index ix_parametros_retorno on kavro_pcp.parametros_produto_retorno (sequencial_produto, codigo_empresa);

create unique index ux_pre_etiqueta_alfa on kavro_pcp.pre_etiqueta (id_alfa);
create index ix_pre_etiqueta_lote on kavro_pcp.pre_etiqueta (id_lote_separacao);
create index ix_pre_etiqueta_produto_data on kavro_pcp.pre_etiqueta (sequencial_produto, data_criacao);
create index ix_pre_etiqueta_ordem on kavro_pcp.pre_etiqueta (id_tabela_pcp, sequencial_produto);

create index ix_lote_entrada_ordem_produto on kavro_pcp.lote_entrada (id_tabela_pcp, sequencial_produto);
create index ix_lote_entrada_ordem_item on kavro_pcp.lote_entrada (id_tabela_pcp, id_item_tabela_pcp);
-- Holds what the item's closing check sums per box, so that it reads the index only.
create index ix_lote_entrada_item on kavro_pcp.lote_entrada (id_item_tabela_pcp, producao, sequencial_produto, peso);
-- A box number is used once ('ISENTO' marks boxes without numbering).
create unique index ux_lote_entrada_caixa on kavro_pcp.lote_entrada (numero_caixa)
    where numero_caixa is not null and numero_caixa <> 'ISENTO';
-- A label's data is read by the box number, which the partial index above cannot serve.
create index ix_lote_entrada_numero_caixa on kavro_pcp.lote_entrada (numero_caixa);
create index ix_lote_entrada_rastreio on kavro_pcp.lote_entrada (id_rastreio_origem);

create index ix_producao_automatica_pre on kavro_pcp.producao_automatica (id_pre_etiqueta, id_lote_entrada);
-- The station accepts a pre-label once. Error records of a box whose label failed name the same
-- lot entry, and a label run of several labels records each of them for its one pre-label.
create unique index ux_producao_automatica_aceita on kavro_pcp.producao_automatica (id_pre_etiqueta)
    where id_lote_entrada is not null and mensagem_erro = 'Gerado Lote Entrada';
create index ix_producao_automatica_linha on kavro_pcp.producao_automatica (id_linha_producao, data_criacao);
create index ix_producao_automatica_data on kavro_pcp.producao_automatica (data_criacao);
create index ix_producao_automatica_lote on kavro_pcp.producao_automatica (id_lote_entrada);

create index ix_lote_separacao_data_produto on kavro_pcp.lote_separacao (data_lote, sequencial_produto, id_lote_separacao);
create index ix_lote_separacao_data on kavro_pcp.lote_separacao (data_lote, sequencia_lote);
-- The day's lots of a product from the newest: the lot separation stops at the first holding the
-- box's order's pre-labels.
create index ix_lote_separacao_dia_produto_seq on kavro_pcp.lote_separacao (data_lote, sequencial_produto, sequencia_lote);

create unique index ux_lote_entrada_lote_abate on kavro_pcp.lote_entrada_lote_abate (id_lote_entrada, id_lote_abate);
create index ix_prateleira_produto on kavro_pcp.prateleira (sequencial_produto, numero_prateleira);
create index ix_item_prateleira_ordem on kavro_pcp.item_prateleira (id_prateleira, ordem);
create index ix_item_prateleira_lote on kavro_pcp.item_prateleira (id_lote_entrada);
create index ix_etiqueta_interna_lote on kavro_pcp.etiqueta_interna (id_lote_entrada);
create index ix_conta_corrente_lote on kavro_pcp.conta_corrente_lote (id_lote_entrada, data_criacao);

create unique index ux_produto_codigo on kavro_ven.produto (codigo_produto);
create index ix_produto_grupo on kavro_ven.produto (id_grupo);
create index ix_produto_material on kavro_ven.produto (codigo_material);
create index ix_layout_exp_registro on kavro_ven.layout_exp_registro (id_layout_exp, ordem);
create index ix_layout_exp_campo on kavro_ven.layout_exp_campo (id_layout_exp_registro, ordem);

create index ix_destino_abate_mercado on kavro_pec.destino_abate (mercado_interno, tipo_destino);
create index ix_pesagem_desossa_ordem on kavro_pec.pesagem_desossa (id_ordem_producao, tipo_peca);
create index ix_entrada_desossa_retorno on kavro_pec.entrada_desossa_retorno (id_ordem_producao);
create index ix_carcaca_pesagem_item on kavro_pec.carcaca_pesagem (id_item_tabela_pcp);
create index ix_carcaca_pesagem_registro on kavro_pec.carcaca_pesagem (id_registro_abate);
create index ix_registro_abate_lote on kavro_pec.registro_abate (id_lote_abate);
create index ix_registro_abate_cracha on kavro_pec.registro_abate (codigo_empresa, data_abate, (substr(cracha, 1, 4)));
create index ix_lote_abate_compra on kavro_pec.lote_abate (id_ordem_compra_gado);
create index ix_ordem_compra_gado_data on kavro_pec.ordem_compra_gado (data_abate, codigo_empresa);

create index ix_almoxarifado_empresa on kavro_mat.almoxarifado (codigo_empresa);
