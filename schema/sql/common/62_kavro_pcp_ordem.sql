-- Production orders ("OP"), their items, lot parameters and the order's history.

create table kavro_pcp.tabela_pcp (
    id_tabela_pcp numeric primary key,
    codigo_empresa numeric,
    descricao varchar(200),
    -- 'A' open; others: closed or cancelled
    situacao varchar(1) default 'A',
    id_linha_producao numeric,
    -- programmed production day (00:00); null: a generic order
    data_programacao timestamp,
    prioridade numeric default 0,
    -- 'P': production for a sales order
    operacao varchar(2),
    id_ordem_venda numeric,
    origem varchar(1),
    id_familia numeric,
    data_fechamento timestamp,
    usuario_fechamento varchar(60),
    data_criacao timestamp
);

create table kavro_pcp.parametro_lote (
    id_parametro_lote numeric primary key,
    codigo_empresa numeric,
    numero_lote varchar(30),
    -- 'RP' reprocessing, 'RC' reclassification
    operacao_lote varchar(2),
    descricao varchar(100)
);

create table kavro_pcp.item_tabela_pcp (
    id_item_tabela_pcp numeric primary key,
    id_tabela_pcp numeric not null,
    sequencial_produto numeric not null,
    -- 'A' active, 'P' paused, 'C' concluded
    situacao varchar(1) default 'A',
    prioridade_producao numeric default 0,
    id_processo numeric,
    quantidade_produzir numeric,
    quantidade_produzida numeric default 0,
    tolerancia numeric default 0,
    -- 'U' counts boxes; otherwise weight
    tipo_unidade_medida varchar(1),
    data_etiqueta timestamp,
    data_producao timestamp,
    data_abate timestamp,
    dias_validade numeric,
    dias_congelamento numeric,
    imprime_validade numeric,
    qtd_minima_pecas numeric,
    qtd_maxima_pecas numeric,
    limite_minimo_peso numeric,
    limite_maximo_peso numeric,
    id_parametro_lote numeric,
    tara_ordem_producao numeric,
    tara_embalagem numeric,
    id_idioma numeric,
    id_ordem_venda numeric,
    sexo varchar(1),
    lote_abate_etiqueta numeric default 0,
    id_layout_exp numeric,
    id_layout_exp_reprocesso numeric,
    imprime_etiqueta_pallet numeric default 0,
    id_layout_etiqueta_pallet numeric,
    quantidade_produzida_pallet numeric,
    -- 'C' boxes, otherwise kilograms
    unidade_produzida_pallet varchar(1),
    enderecar_automaticamente numeric default 0,
    id_endereco_almoxarifado numeric,
    pallet_distinto numeric default 0,
    fator_rastreabilidade_desossa numeric
);

-- Start/stop history of an order kept by production control.
create table kavro_pcp.historico_horas_tabela_pcp (
    id_historico_horas_tabela_pcp numeric primary key,
    id_tabela_pcp numeric not null,
    -- 'A' running, 'S' started and released, 'P' paused, 'F' finished
    situacao varchar(1) not null,
    data_inicio timestamp,
    data_fim timestamp
);

-- Shifts in which an order may be shown on a line; an order without rows is always shown.
create table kavro_pcp.tabela_pcp_turno (
    id_tabela_pcp numeric not null,
    id_linha_producao numeric not null,
    hora_inicio varchar(5) not null,
    hora_fim varchar(5) not null
);

-- Production order run on a line (deboning, classification).
create table kavro_pcp.ordem_producao (
    id_ordem_producao numeric primary key,
    id_tabela_pcp numeric,
    id_linha_producao numeric,
    sequencial_produto numeric,
    data_producao timestamp
);

create table kavro_pcp.familia (
    id_familia numeric primary key,
    descricao varchar(100)
);

create table kavro_pcp.grupo (
    id_grupo numeric primary key,
    id_familia numeric,
    descricao varchar(100)
);

-- Raw materials of a family (yield parameters).
create table kavro_pcp.familia_materia_prima (
    id_familia numeric not null,
    codigo_material numeric not null,
    primary key (id_familia, codigo_material)
);

-- Products composing a group.
create table kavro_pcp.familia_composicao_produto (
    id_grupo numeric not null,
    sequencial_produto numeric not null,
    primary key (id_grupo, sequencial_produto)
);

-- Raw-material products belonging to a group.
create table kavro_pcp.grupo_materia_prima (
    id_grupo numeric not null,
    sequencial_produto numeric not null,
    primary key (id_grupo, sequencial_produto)
);

create table kavro_pcp.parametros_produto_retorno (
    id_parametros_produto_retorno numeric primary key,
    codigo_empresa numeric,
    sequencial_produto numeric,
    tipo_peca varchar(10)
);
