-- Slaughter: parameters, destinations, cattle purchases, slaughter lots and records, weighings.

create table kavro_pec.parametros (
    codigo_empresa numeric primary key,
    habilitado_ue numeric default 0
);

create table kavro_pec.destino_abate (
    id_destino_abate numeric primary key,
    descricao varchar(100),
    sigla varchar(10),
    mercado_interno numeric default 0,
    tipo_destino varchar(1),
    -- 'N' accepts carcasses classified 'EX' or 'NR'; 'S' and 'B' only 'EX'
    modelo_rastreabilidade varchar(1),
    utiliza_controle_peca numeric default 0,
    data_producao_data_abate numeric default 0,
    exige_etiqueta_interna numeric default 0,
    utiliza_separacao_lote numeric default 0,
    qtde_maxima_kg_lote numeric default 0,
    formatacao_lote varchar(100),
    tempo_parada_lote numeric default 0,
    coleta_primeira_caixa_lote numeric default 0,
    coleta_aleatoria_caixa_lote numeric default 0,
    qtde_caixa_coleta_lote numeric default 0,
    coleta_ultima_caixa_lote numeric default 0,
    utiliza_coleta_lote numeric default 0,
    controle_lote_por_op numeric default 0,
    programado_op numeric default 0
);

create table kavro_pec.ordem_compra_gado (
    id_ordem_compra_gado numeric primary key,
    codigo_empresa numeric,
    data_abate timestamp
);

create table kavro_pec.lote_abate (
    id_lote_abate numeric primary key,
    id_ordem_compra_gado numeric,
    codigo_empresa numeric,
    numero_lote varchar(30),
    data_abate timestamp
);

create table kavro_pec.registro_abate (
    id_registro_abate numeric primary key,
    id_lote_abate numeric,
    codigo_empresa numeric,
    data_abate timestamp,
    cracha varchar(20),
    sexo varchar(1),
    -- carcass classification: 'EX', 'NR', ...
    classificacao varchar(2),
    imprimiu numeric,
    segunda_via numeric default 0,
    usuario_segunda_via varchar(60)
);

create table kavro_pec.carcaca_pesagem (
    id_carcaca_pesagem numeric primary key,
    id_registro_abate numeric,
    id_item_tabela_pcp numeric,
    id_linha_producao numeric,
    peso numeric,
    data_pesagem timestamp
);

create table kavro_pec.pesagem_desossa (
    id_pesagem_desossa numeric primary key,
    id_ordem_producao numeric,
    sequencial_produto numeric,
    tipo_peca varchar(10),
    peso numeric default 0,
    data_pesagem timestamp
);

create table kavro_pec.entrada_desossa_retorno (
    id_entrada_desossa_retorno numeric primary key,
    id_ordem_producao numeric,
    sequencial_produto numeric,
    tipo_peca varchar(10),
    peso_retorno numeric default 0,
    data_criacao timestamp
);
