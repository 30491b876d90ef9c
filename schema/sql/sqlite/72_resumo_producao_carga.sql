-- Records written before the summary existed (an older data folder): added up once as it is
-- created, a statement per table rather than a trigger per record (a year of a plant's records is
-- hundreds of millions). The same arithmetic as tr_resumo_producao_movimento.
insert into kavro_pcp.resumo_producao_codigo (dia, id_linha_producao, codigo, registros)
select substr(data_criacao, 1, 10) || ' 00:00:00', COALESCE(id_linha_producao, 0),
       CASE WHEN mensagem_erro = 'Gerado Lote Entrada' THEN ''
            ELSE COALESCE(NULLIF(substr(ltrim(COALESCE(mensagem_erro, '')), 1, 10), ''), '-') END,
       count(*)
  from kavro_pcp.producao_automatica
 where origem_automatica = 1 and data_criacao IS NOT NULL
 group by 1, 2, 3;

insert into kavro_pcp.resumo_producao_faixa (dia, id_linha_producao, faixa, aceitas, rejeitadas, ultima, alterado)
select substr(data_criacao, 1, 10) || ' 00:00:00', COALESCE(id_linha_producao, 0),
       CAST(substr(data_criacao, 12, 2) AS integer) * 12 + CAST(substr(data_criacao, 15, 2) AS integer) / 5,
       sum(CASE WHEN mensagem_erro = 'Gerado Lote Entrada' THEN 1 ELSE 0 END),
       sum(CASE WHEN mensagem_erro = 'Gerado Lote Entrada' THEN 0 ELSE 1 END),
       max(data_criacao), sysdate()
  from kavro_pcp.producao_automatica
 where origem_automatica = 1 and data_criacao IS NOT NULL
 group by 1, 2, 3;

insert into kavro_pcp.resumo_producao_peso (dia, id_linha_producao, sequencial_produto, faixa_peso, padrao, nominal,
       id_item_tabela_pcp, caixas, soma_liquido, soma_nominal, giveaway, alterado)
select substr(pa.data_criacao, 1, 10) || ' 00:00:00', COALESCE(pa.id_linha_producao, 0), v.sequencial_produto, v.faixa_peso, v.padrao,
       v.nominal, v.id_item_tabela_pcp, count(*), sum(v.liquido), sum(v.soma_nominal), sum(v.giveaway), sysdate()
  from kavro_pcp.producao_automatica pa
  join kavro_pcp.resumo_lote_peso v on v.id_lote_entrada = pa.id_lote_entrada
 where pa.origem_automatica = 1 and pa.data_criacao is not null and pa.mensagem_erro = 'Gerado Lote Entrada'
 group by 1, 2, 3, 4, 5, 6, 7;
