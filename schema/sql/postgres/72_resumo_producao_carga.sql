-- Records written before the summary existed (an older database): added up once as it is
-- created, a statement per table rather than a trigger per record (a year of a plant's records is
-- hundreds of millions). The same arithmetic as kavro_pcp.resumo_producao_aplicar.
insert into kavro_pcp.resumo_producao_codigo (dia, id_linha_producao, codigo, registros)
select date_trunc('day', data_criacao), coalesce(id_linha_producao, 0),
       case when mensagem_erro = 'Gerado Lote Entrada' then ''
            else coalesce(nullif(substr(ltrim(coalesce(mensagem_erro, '')), 1, 10), ''), '-') end,
       count(*)
  from kavro_pcp.producao_automatica
 where origem_automatica = 1 and data_criacao is not null
 group by 1, 2, 3;

insert into kavro_pcp.resumo_producao_faixa (dia, id_linha_producao, faixa, aceitas, rejeitadas, ultima, alterado)
select date_trunc('day', data_criacao), coalesce(id_linha_producao, 0),
       extract(hour from data_criacao)::integer * 12 + extract(minute from data_criacao)::integer / 5,
       sum(case when mensagem_erro = 'Gerado Lote Entrada' then 1 else 0 end),
       sum(case when mensagem_erro = 'Gerado Lote Entrada' then 0 else 1 end),
       max(data_criacao), kavro_sys.sysdate()
  from kavro_pcp.producao_automatica
 where origem_automatica = 1 and data_criacao is not null
 group by 1, 2, 3;

insert into kavro_pcp.resumo_producao_peso (dia, id_linha_producao, sequencial_produto, faixa_peso, padrao, nominal,
       id_item_tabela_pcp, caixas, soma_liquido, soma_nominal, giveaway, alterado)
select date_trunc('day', pa.data_criacao), coalesce(pa.id_linha_producao, 0), v.sequencial_produto, v.faixa_peso, v.padrao,
       v.nominal, v.id_item_tabela_pcp, count(*), sum(v.liquido), sum(v.soma_nominal), sum(v.giveaway), kavro_sys.sysdate()
  from kavro_pcp.producao_automatica pa
  join kavro_pcp.resumo_lote_peso v on v.id_lote_entrada = pa.id_lote_entrada
 where pa.origem_automatica = 1 and pa.data_criacao is not null and pa.mensagem_erro = 'Gerado Lote Entrada'
 group by 1, 2, 3, 4, 5, 6, 7;

-- The stations write the summary through their triggers; the plant view reads it. On a new
-- database the grants of 98_permissoes.sql cover it.
do $$
begin
    if exists (select 1 from pg_roles where rolname = 'kavro_user') then
        grant select, insert, update, delete on kavro_pcp.resumo_producao_codigo, kavro_pcp.resumo_producao_faixa,
            kavro_pcp.resumo_producao_peso to kavro_user;
        grant select on kavro_pcp.resumo_lote_peso to kavro_user;
    end if;
    if exists (select 1 from pg_roles where rolname = 'kavro_leitura') then
        grant select on kavro_pcp.resumo_producao_codigo, kavro_pcp.resumo_producao_faixa,
            kavro_pcp.resumo_producao_peso to kavro_leitura;
    end if;
end $$;
