-- Products, layouts, sales orders and receipts.

create table kavro_ven.idioma (
    id_idioma numeric primary key,
    descricao varchar(60)
);

-- Product line (family of products); its origin is the fallback origin of a product.
create table kavro_ven.linha_produto (
    id_linha_produto numeric primary key,
    descricao varchar(100),
    origem varchar(1)
);

create table kavro_ven.embalagem (
    id_embalagem numeric primary key,
    descricao varchar(100),
    peso_embalagem numeric default 0,
    utiliza_embalagem_plastica numeric default 0,
    peso_embalagem_plastica numeric
);

create table kavro_ven.produto (
    sequencial_produto numeric primary key,
    codigo_produto varchar(20) not null,
    descricao varchar(120),
    codigo_unidade_medida varchar(6),
    id_grupo numeric,
    codigo_material numeric,
    id_linha_produto numeric,
    id_embalagem numeric,
    codigo_almoxarifado numeric,
    tara_producao numeric default 0,
    dias_validade numeric,
    dias_congelamento numeric,
    peso_bruto numeric default 0,
    -- gross weight of one piece, for peso_bruto_produto
    peso_bruto_peca numeric default 0,
    permite_peso_padrao numeric default 0,
    tipo_peso_padrao varchar(1),
    peso_liquido numeric default 0,
    variacao_peso_padrao_minimo numeric default 0,
    variacao_peso_padrao_maximo numeric default 0,
    tipo_classificacao varchar(3),
    tara_carretilha numeric default 0,
    utiliza_gancheira numeric default 0,
    tara_gancheira numeric default 0,
    tara_classificacao numeric default 0,
    -- 'E' or null: validity counted from the label date; otherwise from the slaughter date
    tipo_validade varchar(1),
    exige_etiqueta_interna numeric default 0,
    ativo numeric default 1
);

-- Product descriptions per language.
create table kavro_ven.produto_pcp (
    sequencial_produto numeric not null,
    id_idioma numeric not null,
    descricao varchar(200),
    primary key (sequencial_produto, id_idioma)
);

create table kavro_ven.layout_exp (
    id_layout_exp numeric primary key,
    descricao varchar(100),
    prefixo varchar(20),
    extensao varchar(10),
    tipo varchar(2),
    id_idioma numeric,
    sql text,
    ativo numeric default 1,
    novo_layout numeric default 0,
    layout_etiqueta text,
    layout_etiqueta_300dpi text,
    layout_etiqueta_600dpi text,
    data_utilizacao timestamp,
    -- labels sent with the layout, one per stamp
    qtde_utilizacao numeric default 0
);

create table kavro_ven.layout_exp_registro (
    id_layout_exp_registro numeric primary key,
    id_layout_exp numeric not null,
    ordem numeric not null,
    descricao varchar(100),
    fixo numeric default 0
);

create table kavro_ven.layout_exp_campo (
    id_layout_exp_campo numeric primary key,
    id_layout_exp_registro numeric not null,
    ordem numeric not null,
    nome varchar(60),
    tipo varchar(1),
    formato varchar(60),
    tamanho numeric,
    conteudo varchar(400),
    elimina_espaco_vazio numeric default 0
);

create table kavro_ven.ordem_venda (
    id_ordem_venda numeric primary key,
    codigo_empresa numeric,
    id_destino_abate numeric,
    numero_pedido varchar(30),
    cliente varchar(120),
    data_emissao timestamp
);

create table kavro_ven.recepcao_produto (
    id_recepcao_produto numeric primary key,
    codigo_empresa numeric,
    data_recepcao timestamp,
    tipo_documento varchar(10),
    numero_documento varchar(30)
);
