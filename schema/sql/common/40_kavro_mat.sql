-- Materials, warehouses and stock movement types.

create table kavro_mat.almoxarifado (
    codigo_almoxarifado numeric primary key,
    codigo_empresa numeric,
    descricao varchar(100)
);

create table kavro_mat.material (
    codigo_material numeric primary key,
    descricao varchar(120),
    id_layout_exp numeric,
    codigo_almoxarifado numeric
);

create table kavro_mat.parametro_materiais (
    codigo_empresa numeric primary key,
    dias_futuros_estoque numeric
);

create table kavro_mat.tipo_movimentacao (
    codigo_tipo_movimentacao numeric primary key,
    descricao varchar(100),
    codigo_especie varchar(6)
);
