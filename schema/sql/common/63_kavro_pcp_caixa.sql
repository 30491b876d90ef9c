-- Pre-labels, boxes (lot entries), the station's production records and separation lots.

create table kavro_pcp.pre_etiqueta (
    id_pre_etiqueta numeric primary key,
    -- alphanumeric id used by Aplipack controllers
    id_alfa varchar(10),
    id_linha_producao numeric,
    sequencial_produto numeric,
    id_tabela_pcp numeric,
    -- 'S' sample, 'N' not
    amostra varchar(1) default 'N',
    data_coleta_amostra timestamp,
    peso_liquido numeric,
    tara numeric,
    pecas numeric,
    id_lote_separacao numeric,
    data_criacao timestamp,
    sequencia_etiqueta numeric,
    amostra_automatica numeric default 0,
    user_separacao_amostra varchar(60),
    data_separacao_amostra timestamp,
    ultima_etiqueta_lote numeric default 0
);

create table kavro_pcp.lote_entrada (
    id_lote_entrada numeric primary key,
    numero_caixa varchar(30),
    data_producao timestamp,
    sequencial_produto numeric,
    peso numeric,
    tipo_movimento numeric,
    especie_movimento varchar(6),
    data_validade timestamp,
    quantidade numeric,
    tipo_embalagem numeric,
    tara_total numeric,
    estorno numeric default 0,
    segunda_via numeric default 0,
    reprocessamento numeric default 0,
    reimpressao numeric default 0,
    producao numeric default 0,
    liberado numeric default 0,
    cancelado numeric default 0,
    codigo_almoxarifado numeric,
    tara_embalagem numeric,
    tara_caixa numeric,
    data_etiqueta timestamp,
    usuario_criacao varchar(60),
    id_idioma numeric,
    data_impressa timestamp,
    sexo varchar(1),
    origem varchar(1),
    nome_terminal varchar(100),
    id_tabela_pcp numeric,
    id_item_tabela_pcp numeric,
    id_parametro_lote numeric,
    id_linha_producao numeric,
    codigo_sif numeric,
    utiliza_processo_producao numeric default 0,
    peso_recipiente numeric default 0,
    qtde_vara numeric default 0,
    tara_total_vara numeric default 0,
    id_ordem_venda numeric,
    data_abate timestamp,
    peso_padrao_real numeric,
    id_processo numeric,
    id_pre_etiqueta numeric,
    id_lote_anterior numeric,
    data_congelamento timestamp,
    id_local_producao numeric,
    id_pallet numeric,
    agruparprocesso varchar(30),
    id_recipiente_industrial numeric,
    id_recepcao_origem numeric,
    id_rastreio_origem numeric,
    id_item_recepcao_produto numeric,
    id_item_lote_devolucao numeric
);

-- Lot entries deleted as cancelled prints, with the reason given by the session.
create table kavro_pcp.lote_entrada_nao_impresso (
    id_lote_entrada numeric,
    numero_caixa varchar(30),
    motivo varchar(200),
    data_criacao timestamp,
    usuario varchar(60)
);

-- One row per box the station handled, accepted or rejected. The line (0 = "TODAS") and the
-- pre-label (absent or unknown on error rows) are deliberately not foreign keys.
create table kavro_pcp.producao_automatica (
    id_producao_automatica numeric primary key,
    id_linha_producao numeric,
    id_pre_etiqueta numeric,
    id_lote_entrada numeric,
    id_tabela_pcp numeric,
    data_producao timestamp,
    data_criacao timestamp,
    usuario_criacao varchar(60),
    string_plc text,
    mensagem_erro text,
    origem_automatica numeric default 1
);

create table kavro_pcp.lote_separacao (
    id_lote_separacao numeric primary key,
    codigo_empresa numeric,
    data_lote timestamp,
    sequencial_produto numeric,
    sequencia_lote numeric,
    peso_limite_lote numeric,
    peso_produzido numeric default 0,
    total_amostras numeric default 0,
    -- 'A' open, 'F' closed
    situacao varchar(1) default 'A'
);
