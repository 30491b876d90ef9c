-- The plant view's day, kept by triggers on kavro_pcp.producao_automatica and kavro_pcp.lote_entrada
-- as the stations write, so a day is read from a few thousand rows instead of every box. Only the
-- station's own records count (origem_automatica = 1). A row whose counts went back to zero is left
-- in place and skipped by readers. dia is the record's day at 00:00, id_linha_producao 0 for a
-- record without a line; alterado the server's clock when a row last changed, so a reader that
-- keeps the rows reads again only those changed since.

-- Records per code: '' for an accepted box, else the first 10 characters of the message ('-' for
-- a record without one).
create table kavro_pcp.resumo_producao_codigo (
    dia timestamp not null,
    id_linha_producao numeric not null,
    codigo varchar(10) not null,
    registros numeric not null default 0,
    primary key (dia, id_linha_producao, codigo)
);

-- Records per 5-minute slot of the day (0..287), and the newest record's time in it.
create table kavro_pcp.resumo_producao_faixa (
    dia timestamp not null,
    id_linha_producao numeric not null,
    faixa integer not null,
    aceitas numeric not null default 0,
    rejeitadas numeric not null default 0,
    ultima timestamp,
    alterado timestamp,
    primary key (dia, id_linha_producao, faixa)
);

-- Net weights of accepted boxes joined to their lot entries, per product and 50 g band (net kg x 20
-- rounded down). The limits are worked out when read, from the product and the order item: a
-- standard-weight box (padrao 1) is limited around its nominal weight, any other by its item.
create table kavro_pcp.resumo_producao_peso (
    dia timestamp not null,
    id_linha_producao numeric not null,
    sequencial_produto numeric not null,
    faixa_peso integer not null,
    padrao integer not null,
    nominal numeric not null, -- kg, the recorded weight of a standard-weight box; 0 otherwise
    id_item_tabela_pcp numeric not null, -- 0 without an item
    caixas numeric not null default 0,
    soma_liquido numeric not null default 0,
    soma_nominal numeric not null default 0,
    giveaway numeric not null default 0,
    alterado timestamp,
    primary key (dia, id_linha_producao, sequencial_produto, faixa_peso, padrao, nominal, id_item_tabela_pcp)
);

-- What an accepted box's lot entry adds to its weight row: one text for the triggers and for
-- filling an older database's summary.
create view kavro_pcp.resumo_lote_peso as
select le.id_lote_entrada, le.sequencial_produto,
       COALESCE(CAST(round(COALESCE(le.peso_padrao_real, le.peso) * 20 - 0.5) AS integer), 0) as faixa_peso,
       CASE WHEN le.peso_padrao_real IS NOT NULL THEN 1 ELSE 0 END as padrao,
       CASE WHEN le.peso_padrao_real IS NOT NULL THEN COALESCE(le.peso, 0) ELSE 0 END as nominal,
       COALESCE(le.id_item_tabela_pcp, 0) as id_item_tabela_pcp,
       COALESCE(le.peso_padrao_real, le.peso, 0) as liquido,
       CASE WHEN le.peso_padrao_real IS NOT NULL THEN COALESCE(le.peso, 0) ELSE 0 END as soma_nominal,
       CASE WHEN le.peso_padrao_real > le.peso THEN le.peso_padrao_real - le.peso ELSE 0 END as giveaway
  from kavro_pcp.lote_entrada le
 where le.sequencial_produto IS NOT NULL;
