-- 2000 pre-labels per line, products in turn: number 1000000000 + line * 100000 + n (10 digits),
-- Aplipack id line * 1000000 + n (7 digits). The last one of each line is a sample not yet
-- collected.

insert into kavro_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, sequencial_produto, amostra,
    data_criacao)
with recursive n (i) as (select 1 union all select i + 1 from n where i < 2000)
select 1000000000 + l.id_linha_producao * 100000 + n.i,
       cast(l.id_linha_producao * 1000000 + n.i as varchar(10)),
       l.id_linha_producao,
       (n.i - 1) % 4 + 1,
       case when n.i = 2000 then 'S' else 'N' end,
       sysdate()
  from kavro_pcp.linha_producao l
 cross join n;
