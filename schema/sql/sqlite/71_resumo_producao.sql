-- Keeps kavro_pcp.resumo_producao_* (70_resumo_producao.sql). Every change reaches the summary as
-- a row inserted into resumo_producao_movimento: a record's contribution added (sinal 1) or taken
-- back (-1), its weights read from its lot entry as that entry is at the time.

create view kavro_pcp.resumo_producao_movimento as
select 0 as sinal, 0 as id_linha_producao, '' as data_criacao, '' as mensagem_erro, 0 as contar,
       0 as id_lote_entrada
 where 0;

-- contar 0: only the weights move (the lot entry changed, not the record).
create trigger kavro_pcp.tr_resumo_producao_movimento instead of insert on resumo_producao_movimento
begin
    insert into resumo_producao_codigo (dia, id_linha_producao, codigo, registros)
    select substr(new.data_criacao, 1, 10) || ' 00:00:00', COALESCE(new.id_linha_producao, 0),
           CASE WHEN new.mensagem_erro = 'Gerado Lote Entrada' THEN ''
                ELSE COALESCE(NULLIF(substr(ltrim(COALESCE(new.mensagem_erro, '')), 1, 10), ''), '-') END,
           new.sinal
     where new.contar = 1
    on conflict (dia, id_linha_producao, codigo) do update set registros = registros + excluded.registros;

    -- The slot's newest time, looked for again when the newest record of the slot is taken back.
    insert into resumo_producao_faixa (dia, id_linha_producao, faixa, aceitas, rejeitadas, ultima, alterado)
    select substr(new.data_criacao, 1, 10) || ' 00:00:00', COALESCE(new.id_linha_producao, 0),
           CAST(substr(new.data_criacao, 12, 2) AS integer) * 12 + CAST(substr(new.data_criacao, 15, 2) AS integer) / 5,
           CASE WHEN new.mensagem_erro = 'Gerado Lote Entrada' THEN new.sinal ELSE 0 END,
           CASE WHEN new.mensagem_erro = 'Gerado Lote Entrada' THEN 0 ELSE new.sinal END,
           CASE WHEN new.sinal > 0 THEN new.data_criacao END, sysdate()
     where new.contar = 1
    on conflict (dia, id_linha_producao, faixa) do update
       set aceitas = aceitas + excluded.aceitas, rejeitadas = rejeitadas + excluded.rejeitadas,
           alterado = excluded.alterado,
           ultima = CASE WHEN excluded.ultima IS NOT NULL THEN max(COALESCE(ultima, excluded.ultima), excluded.ultima)
                         WHEN new.data_criacao < ultima THEN ultima
                         ELSE (select max(pa.data_criacao) from producao_automatica pa
                                where pa.data_criacao >= substr(new.data_criacao, 1, 14)
                                          || substr('0' || (CAST(substr(new.data_criacao, 15, 2) AS integer) / 5 * 5), -2) || ':00'
                                  and pa.data_criacao < datetime(substr(new.data_criacao, 1, 14)
                                          || substr('0' || (CAST(substr(new.data_criacao, 15, 2) AS integer) / 5 * 5), -2) || ':00',
                                          '+5 minutes')
                                  and COALESCE(pa.id_linha_producao, 0) = excluded.id_linha_producao
                                  and pa.origem_automatica = 1) END;

    insert into resumo_producao_peso (dia, id_linha_producao, sequencial_produto, faixa_peso, padrao, nominal,
           id_item_tabela_pcp, caixas, soma_liquido, soma_nominal, giveaway, alterado)
    select substr(new.data_criacao, 1, 10) || ' 00:00:00', COALESCE(new.id_linha_producao, 0), v.sequencial_produto,
           v.faixa_peso, v.padrao, v.nominal, v.id_item_tabela_pcp, new.sinal, new.sinal * v.liquido,
           new.sinal * v.soma_nominal, new.sinal * v.giveaway, sysdate()
      from resumo_lote_peso v
     where v.id_lote_entrada = new.id_lote_entrada and new.mensagem_erro = 'Gerado Lote Entrada'
    on conflict (dia, id_linha_producao, sequencial_produto, faixa_peso, padrao, nominal, id_item_tabela_pcp) do update
       set caixas = caixas + excluded.caixas, soma_liquido = soma_liquido + excluded.soma_liquido,
           soma_nominal = soma_nominal + excluded.soma_nominal, giveaway = giveaway + excluded.giveaway,
           alterado = excluded.alterado;
end;

create trigger kavro_pcp.tr_resumo_producao_insere after insert on producao_automatica
when new.origem_automatica = 1 and new.data_criacao IS NOT NULL
begin
    insert into resumo_producao_movimento
    values (1, new.id_linha_producao, new.data_criacao, new.mensagem_erro, 1, new.id_lote_entrada);
end;

create trigger kavro_pcp.tr_resumo_producao_exclui after delete on producao_automatica
when old.origem_automatica = 1 and old.data_criacao IS NOT NULL
begin
    insert into resumo_producao_movimento
    values (-1, old.id_linha_producao, old.data_criacao, old.mensagem_erro, 1, old.id_lote_entrada);
end;

create trigger kavro_pcp.tr_resumo_producao_altera
after update of id_linha_producao, data_criacao, mensagem_erro, id_lote_entrada, origem_automatica on producao_automatica
begin
    insert into resumo_producao_movimento
    select -1, old.id_linha_producao, old.data_criacao, old.mensagem_erro, 1, old.id_lote_entrada
     where old.origem_automatica = 1 and old.data_criacao IS NOT NULL;
    insert into resumo_producao_movimento
    select 1, new.id_linha_producao, new.data_criacao, new.mensagem_erro, 1, new.id_lote_entrada
     where new.origem_automatica = 1 and new.data_criacao IS NOT NULL;
end;

-- A lot entry's weights leave the summary before it changes or goes, and come back after: through
-- resumo_lote_movimento, which moves the weights of the records that name the entry.
create view kavro_pcp.resumo_lote_movimento as
select 0 as sinal, 0 as id_lote_entrada
 where 0;

create trigger kavro_pcp.tr_resumo_lote_movimento instead of insert on resumo_lote_movimento
begin
    insert into resumo_producao_movimento
    select new.sinal, pa.id_linha_producao, pa.data_criacao, pa.mensagem_erro, 0, pa.id_lote_entrada
      from producao_automatica pa
     where pa.id_lote_entrada = new.id_lote_entrada and pa.origem_automatica = 1 and pa.data_criacao IS NOT NULL;
end;

create trigger kavro_pcp.tr_resumo_lote_entrada_sai
before update of sequencial_produto, peso, peso_padrao_real, id_item_tabela_pcp on lote_entrada
begin
    insert into resumo_lote_movimento values (-1, old.id_lote_entrada);
end;

create trigger kavro_pcp.tr_resumo_lote_entrada_exclui before delete on lote_entrada
begin
    insert into resumo_lote_movimento values (-1, old.id_lote_entrada);
end;

create trigger kavro_pcp.tr_resumo_lote_entrada_volta
after update of sequencial_produto, peso, peso_padrao_real, id_item_tabela_pcp on lote_entrada
begin
    insert into resumo_lote_movimento values (1, new.id_lote_entrada);
end;

create trigger kavro_pcp.tr_resumo_lote_entrada_insere after insert on lote_entrada
begin
    insert into resumo_lote_movimento values (1, new.id_lote_entrada);
end;
