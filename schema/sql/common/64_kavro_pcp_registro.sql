-- Label-side bookkeeping: second copies, slaughter-lot pieces, shelves, internal labels, the lot
-- current account and traced receipts.

create table kavro_pcp.motivo_segunda_via (
    id_motivo_segunda_via numeric primary key,
    descricao varchar(100)
);

create table kavro_pcp.segunda_via (
    id_segunda_via numeric primary key default (nextval('kavro_pcp.sq_segunda_via')),
    id_lote_entrada numeric,
    id_motivo_segunda_via numeric,
    estacao varchar(100),
    data_criacao timestamp default (sysdate()),
    usuario_criacao varchar(60) default (db_user())
);

create table kavro_pcp.lote_entrada_lote_abate (
    id_lote_entrada_lote_abate numeric primary key,
    id_lote_entrada numeric not null,
    id_lote_abate numeric not null,
    quantidade_peca numeric default 0
);

create table kavro_pcp.prateleira (
    id_prateleira numeric primary key,
    numero_prateleira numeric,
    corredor numeric,
    -- null: a general shelf
    sequencial_produto numeric
);

create table kavro_pcp.item_prateleira (
    id_item_prateleira numeric primary key,
    id_prateleira numeric not null,
    ordem numeric,
    id_lote_entrada numeric
);

create table kavro_pcp.etiqueta_interna (
    id_etiqueta_interna numeric primary key,
    codigo_barra varchar(60),
    id_lote_entrada numeric
);

create table kavro_pcp.conta_corrente_lote (
    id_conta_corrente_lote numeric primary key,
    id_lote_entrada numeric,
    id_lote_saida numeric,
    id_pallet numeric,
    id_ordem_venda numeric,
    id_nota_fiscal numeric,
    id_requisicao numeric,
    sequencial_produto numeric,
    codigo_almoxarifado numeric,
    numero_caixa varchar(30),
    data_producao timestamp,
    peso numeric,
    id_lote_entrada_origem numeric,
    tipo_movimento numeric,
    especie_movimento varchar(6),
    observacao varchar(400),
    -- 'S' entry, 'N' exit
    entrada varchar(1),
    estorno numeric default 0,
    data_criacao timestamp,
    usuario_criacao varchar(60)
);

create table kavro_pcp.recepcao_item_rastreado (
    id_recepcao_item_rastreado numeric primary key,
    id_recepcao_produto numeric,
    sequencial_produto numeric,
    ignorar_recepcao numeric default 0,
    codigo_sif numeric,
    data_producao timestamp,
    data_validade timestamp,
    lote varchar(30)
);
