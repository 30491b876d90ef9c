-- Production lines, their users and processes, company production parameters.

create table kavro_pcp.linha_producao (
    id_linha_producao numeric primary key,
    codigo_empresa numeric not null,
    descricao varchar(100) not null,
    ativa numeric default 1,
    utiliza_esteira_automatizada numeric default 0,
    -- 'Asuan', 'Aplipack', 'Torfresma'; anything else is a reader-and-scale line
    fornecedor_esteira_automat varchar(30),
    -- weighing window in milliseconds (0: sample once)
    timeout_pesagem numeric default 0,
    imprime_etiqueta_erro numeric default 0,
    id_layout_pre_etq_erro numeric,
    host_automatizacao varchar(255),
    port_automatizacao numeric,
    tipo_processo varchar(2),
    codigo_fabrica varchar(10),
    desativar_controle_pc_produz numeric default 0,
    permite_selecionar_op numeric default 0,
    codigo_almoxarifado_producao numeric,
    id_layout_pre_etq_produto numeric,
    layout_pre_etq_quantidade numeric,
    lote_abate_etiqueta_op_destino numeric default 0,
    informar_qtde_pecas numeric default 0,
    possui_etapas_producao numeric default 0,
    localiza_op_said_prod_codbarra numeric default 0,
    identifica_produto_produzir numeric default 0,
    permite_alt_dt_impres_sd_prd numeric default 0,
    id_layout_etq_entrada_desossa numeric
);

-- Lines assigned to a database user (names as db_user() reports them, upper case).
create table kavro_pcp.usuario_linha_producao (
    usuario varchar(60) not null,
    id_linha_producao numeric not null,
    primary key (usuario, id_linha_producao)
);

create table kavro_pcp.processo (
    id_processo numeric primary key,
    descricao varchar(100)
);

-- Processes of a line, in order.
create table kavro_pcp.linha_producao_processo (
    id_linha_producao numeric not null,
    id_processo numeric not null,
    sequencia numeric default 0,
    -- 'M': weighed manually at the exit
    pesagem_saida varchar(1),
    agrupar varchar(30),
    codigo_almoxarifado numeric,
    primary key (id_linha_producao, id_processo)
);

create table kavro_pcp.parametros (
    codigo_empresa numeric primary key,
    producao numeric,
    reprocessamento numeric,
    reclassificacao numeric,
    miudos numeric,
    desossa numeric,
    -- start of the production day, "HH24:MI"; empty: the calendar day
    hora_inicio_dia varchar(5),
    atualiza_tara_embalagem numeric default 0,
    informar_layout_reprocesso numeric default 0,
    imprime_automatico_producao numeric default 0,
    imprime_automatico_desossa numeric default 0,
    imprime_automatico_miudos numeric default 0,
    sql_carne_com_osso varchar(2000),
    armazena_automatico numeric default 0,
    armazena_por_pallet numeric default 0,
    tipo_mov_industrializado numeric,
    tara_carretilha numeric default 0,
    tara_gancheira numeric default 0,
    desmontar_pallet_ler_etq_exp numeric default 0,
    imprime_lote_abate_testeira numeric default 0,
    utiliza_controle_paradas numeric default 0,
    id_motivo_estorno numeric,
    -- the company's default production order
    id_tabela_pcp numeric,
    utiliza_controle_producao numeric default 0
);

create table kavro_pcp.parametro_numero_etiqueta (
    codigo_empresa numeric primary key,
    imprime_empresa numeric default 0,
    formato_numero_caixa varchar(30)
);
