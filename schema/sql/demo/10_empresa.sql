-- Demo plant: one company with its parameters, movement types, warehouse and destinations.

insert into kavro_fis.empresa (codigo_empresa, razao_social, nome_fantasia, cnpj, sif)
values (1, 'Frigorífico Demonstração Ltda', 'FRIGODEMO', '00.000.000/0001-00', 1234);
insert into kavro.empresas_permitidas (codigo_empresa) values (1);

insert into kavro_mat.tipo_movimentacao (codigo_tipo_movimentacao, descricao, codigo_especie)
values (1, 'PRODUÇÃO', 'PRD');
insert into kavro_mat.tipo_movimentacao (codigo_tipo_movimentacao, descricao, codigo_especie)
values (2, 'REPROCESSAMENTO', 'REP');
insert into kavro_mat.tipo_movimentacao (codigo_tipo_movimentacao, descricao, codigo_especie)
values (3, 'RECLASSIFICAÇÃO', 'RCL');

insert into kavro_mat.almoxarifado (codigo_almoxarifado, codigo_empresa, descricao)
values (1, 1, 'CÂMARA DE PRODUTO ACABADO');
insert into kavro_mat.parametro_materiais (codigo_empresa, dias_futuros_estoque) values (1, 30);

-- The default production order of the company is 100 (see the orders).
insert into kavro_pcp.parametros (codigo_empresa, producao, reprocessamento, reclassificacao, miudos, desossa,
    hora_inicio_dia, tara_carretilha, tara_gancheira, id_tabela_pcp, utiliza_controle_producao)
values (1, 1, 2, 3, 1, 1, null, 1.5, 2.0, 100, 0);
insert into kavro_pcp.parametro_numero_etiqueta (codigo_empresa, imprime_empresa, formato_numero_caixa)
values (1, 1, '00000000');
insert into kavro_pec.parametros (codigo_empresa, habilitado_ue) values (1, 0);

insert into kavro_pec.destino_abate (id_destino_abate, descricao, sigla, mercado_interno, tipo_destino,
    modelo_rastreabilidade, utiliza_controle_peca, data_producao_data_abate)
values (1, 'MERCADO INTERNO', 'MI', 1, 'D', 'N', 0, 0);
-- Export destination that groups its boxes in separation lots of 500 kg, without sampling.
insert into kavro_pec.destino_abate (id_destino_abate, descricao, sigla, mercado_interno, tipo_destino,
    modelo_rastreabilidade, utiliza_controle_peca, data_producao_data_abate, utiliza_separacao_lote,
    qtde_maxima_kg_lote, formatacao_lote, tempo_parada_lote, utiliza_coleta_lote, controle_lote_por_op)
values (2, 'EXPORTAÇÃO', 'EX', 0, 'E', 'S', 0, 0, 1, 500, 'LOTE', 1, 0, 0);
insert into kavro_ven.ordem_venda (id_ordem_venda, codigo_empresa, id_destino_abate, numero_pedido, cliente,
    data_emissao)
values (1, 1, 2, 'PV-0001', 'IMPORTADORA DEMONSTRAÇÃO', data_servidor(0));
