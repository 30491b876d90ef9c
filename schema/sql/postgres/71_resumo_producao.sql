-- Keeps kavro_pcp.resumo_producao_* (70_resumo_producao.sql). Every change reaches the summary
-- through resumo_producao_aplicar: a record's contribution added (p_sinal 1) or taken back (-1),
-- its weights read from its lot entry as that entry is at the time; p_contar false moves only the
-- weights (the lot entry changed, not the record).

create function kavro_pcp.resumo_producao_aplicar(p_sinal integer, p_linha numeric, p_data timestamp,
    p_mensagem text, p_contar boolean, p_lote numeric) returns void
language plpgsql as $$
declare
    v_dia timestamp := date_trunc('day', p_data);
    v_linha numeric := coalesce(p_linha, 0);
    v_aceita boolean := p_mensagem = 'Gerado Lote Entrada';
    v_faixa integer := extract(hour from p_data)::integer * 12 + extract(minute from p_data)::integer / 5;
    v_inicio_faixa timestamp := v_dia + make_interval(mins => v_faixa * 5);
    v_agora timestamp := kavro_sys.sysdate();
begin
    if p_contar then
        insert into kavro_pcp.resumo_producao_codigo as r (dia, id_linha_producao, codigo, registros)
        values (v_dia, v_linha,
                case when v_aceita then ''
                     else coalesce(nullif(substr(ltrim(coalesce(p_mensagem, '')), 1, 10), ''), '-') end, p_sinal)
        on conflict (dia, id_linha_producao, codigo) do update set registros = r.registros + excluded.registros;

        -- The slot's newest time, looked for again when the newest record of the slot is taken back.
        insert into kavro_pcp.resumo_producao_faixa as r (dia, id_linha_producao, faixa, aceitas, rejeitadas, ultima,
               alterado)
        values (v_dia, v_linha, v_faixa, case when v_aceita then p_sinal else 0 end,
                case when v_aceita then 0 else p_sinal end, case when p_sinal > 0 then p_data end, v_agora)
        on conflict (dia, id_linha_producao, faixa) do update
           set aceitas = r.aceitas + excluded.aceitas, rejeitadas = r.rejeitadas + excluded.rejeitadas,
               alterado = excluded.alterado,
               ultima = case when excluded.ultima is not null then greatest(r.ultima, excluded.ultima)
                             when p_data < r.ultima then r.ultima
                             else (select max(pa.data_criacao) from kavro_pcp.producao_automatica pa
                                    where pa.data_criacao >= v_inicio_faixa
                                      and pa.data_criacao < v_inicio_faixa + interval '5 minutes'
                                      and coalesce(pa.id_linha_producao, 0) = v_linha
                                      and pa.origem_automatica = 1) end;
    end if;

    if v_aceita and p_lote is not null then
        insert into kavro_pcp.resumo_producao_peso as r (dia, id_linha_producao, sequencial_produto, faixa_peso,
               padrao, nominal, id_item_tabela_pcp, caixas, soma_liquido, soma_nominal, giveaway, alterado)
        select v_dia, v_linha, v.sequencial_produto, v.faixa_peso, v.padrao, v.nominal, v.id_item_tabela_pcp,
               p_sinal, p_sinal * v.liquido, p_sinal * v.soma_nominal, p_sinal * v.giveaway, v_agora
          from kavro_pcp.resumo_lote_peso v
         where v.id_lote_entrada = p_lote
        on conflict (dia, id_linha_producao, sequencial_produto, faixa_peso, padrao, nominal, id_item_tabela_pcp)
        do update set caixas = r.caixas + excluded.caixas, soma_liquido = r.soma_liquido + excluded.soma_liquido,
                      soma_nominal = r.soma_nominal + excluded.soma_nominal, giveaway = r.giveaway + excluded.giveaway,
                      alterado = excluded.alterado;
    end if;
end $$;

create function kavro_pcp.tr_resumo_producao() returns trigger
language plpgsql as $$
begin
    if tg_op <> 'INSERT' then
        if old.origem_automatica = 1 and old.data_criacao is not null then
            perform kavro_pcp.resumo_producao_aplicar(-1, old.id_linha_producao, old.data_criacao,
                old.mensagem_erro, true, old.id_lote_entrada);
        end if;
    end if;
    if tg_op <> 'DELETE' then
        if new.origem_automatica = 1 and new.data_criacao is not null then
            perform kavro_pcp.resumo_producao_aplicar(1, new.id_linha_producao, new.data_criacao,
                new.mensagem_erro, true, new.id_lote_entrada);
        end if;
    end if;
    return null;
end $$;

create trigger tr_resumo_producao
after insert or delete or update of id_linha_producao, data_criacao, mensagem_erro, id_lote_entrada, origem_automatica
on kavro_pcp.producao_automatica
for each row execute function kavro_pcp.tr_resumo_producao();

-- A lot entry's weights leave the summary before it changes or goes, and come back after.
create function kavro_pcp.tr_resumo_lote_entrada() returns trigger
language plpgsql as $$
declare
    v_sinal integer := 1;
    v_lote numeric;
begin
    if tg_when = 'BEFORE' then
        v_sinal := -1;
    end if;
    if tg_op = 'DELETE' then
        v_lote := old.id_lote_entrada;
    else
        v_lote := new.id_lote_entrada;
    end if;
    perform kavro_pcp.resumo_producao_aplicar(v_sinal, pa.id_linha_producao, pa.data_criacao,
                pa.mensagem_erro, false, pa.id_lote_entrada)
       from kavro_pcp.producao_automatica pa
      where pa.id_lote_entrada = v_lote and pa.origem_automatica = 1 and pa.data_criacao is not null;
    if tg_op = 'DELETE' then
        return old;
    end if;
    return new;
end $$;

create trigger tr_resumo_lote_entrada_sai
before delete or update of sequencial_produto, peso, peso_padrao_real, id_item_tabela_pcp
on kavro_pcp.lote_entrada
for each row execute function kavro_pcp.tr_resumo_lote_entrada();

create trigger tr_resumo_lote_entrada_volta
after insert or update of sequencial_produto, peso, peso_padrao_real, id_item_tabela_pcp
on kavro_pcp.lote_entrada
for each row execute function kavro_pcp.tr_resumo_lote_entrada();
