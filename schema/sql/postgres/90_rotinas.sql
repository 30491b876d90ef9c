-- Host routines. Procedures are functions returning a value, called as "select f(...)".

-- Current company of the session (1 until set).
create function kavro_sys.set_empresa(p_empresa numeric) returns numeric
language sql volatile as $$
    select set_config('kavro.empresa', p_empresa::text, false)::numeric
$$;

create function kavro_sys.get_empresa() returns numeric
language sql stable as $$
    select coalesce(nullif(current_setting('kavro.empresa', true), '')::numeric, 1)
$$;

-- Formats are fixed by the connection; the call only marks the session as set up.
create function kavro_sys.set_nls_parameters() returns numeric
language sql volatile as $$
    select case when set_config('kavro.nls', 'S', false) = 'S' then null::numeric end
$$;

-- Stamps a label layout's last use.
create function kavro_sys.setar_data_utilizacao(p_id_layout_exp numeric) returns numeric
language plpgsql volatile as $$
begin
    update kavro_ven.layout_exp set data_utilizacao = kavro_sys.sysdate(),
           qtde_utilizacao = coalesce(qtde_utilizacao, 0) + 1
     where id_layout_exp = p_id_layout_exp;
    return null;
end $$;

-- The numbers of a comma-separated text as rows: a list of keys bound as one parameter.
create function kavro_sys.lista_numeros(p_lista text) returns table (numero numeric)
language sql immutable as $$
    select trim(x)::numeric from unnest(string_to_array(nullif(trim(p_lista), ''), ',')) as x
$$;

-- A readable text for a technical message: the longest known fragment it contains, else itself.
create function kavro_sys.mensagem_erro(p_texto text) returns text
language plpgsql stable as $$
declare
    v text;
begin
    select t.mensagem into v from kavro.traducao_erro t
     where strpos(p_texto, t.trecho) > 0
     order by length(t.trecho) desc, t.id_traducao_erro
     limit 1;
    return coalesce(v, p_texto);
end $$;

-- Publishes the pending accounting inconsistencies of the user.
create function kavro_sys.grava_inconsistencia() returns numeric
language plpgsql volatile as $$
declare
    n numeric;
begin
    insert into kavro_fis.inconsistencia_contabilizacao
        (codigo_empresa, data, chave, especie, documento, descricao_erro)
    select codigo_empresa, data, chave, especie, documento, descricao_erro
      from kavro_fis.inconsistencia_pendente where usuario = kavro_sys.db_user();
    get diagnostics n = row_count;
    return n;
end $$;

create function kavro_sys.zera_inconsistencia() returns numeric
language plpgsql volatile as $$
declare
    n numeric;
begin
    delete from kavro_fis.inconsistencia_pendente where usuario = kavro_sys.db_user();
    get diagnostics n = row_count;
    return n;
end $$;

-- Production-control state of an order: its latest history row.
create function kavro_sys.situacao_historico(p_id_tabela_pcp numeric) returns varchar
language sql stable as $$
    select h.situacao from kavro_pcp.historico_horas_tabela_pcp h
     where h.id_tabela_pcp = p_id_tabela_pcp
     order by h.id_historico_horas_tabela_pcp desc
     limit 1
$$;

create function kavro_sys.situacao_tabela_pcp(p_id_tabela_pcp numeric) returns varchar
language sql stable as $$
    select (case kavro_sys.situacao_historico(p_id_tabela_pcp)
              when 'A' then 'Iniciada'
              when 'S' then 'Iniciada'
              when 'P' then 'Pausada'
              when 'F' then 'Finalizada'
              else 'Não Iniciada' end)::varchar
$$;

-- 1 when the order may be shown on the line now, 0 when not, null when it has no shifts.
create function kavro_sys.visualizaopturno(p_id_tabela_pcp numeric, p_id_linha_producao numeric,
                                           p_tipo varchar) returns numeric
language plpgsql stable as $$
declare
    agora varchar := to_char(kavro_sys.sysdate(), 'HH24:MI');
begin
    if not exists (select 1 from kavro_pcp.tabela_pcp_turno t
                    where t.id_tabela_pcp = p_id_tabela_pcp
                      and t.id_linha_producao = p_id_linha_producao) then
        return null;
    end if;
    if exists (select 1 from kavro_pcp.tabela_pcp_turno t
                where t.id_tabela_pcp = p_id_tabela_pcp
                  and t.id_linha_producao = p_id_linha_producao
                  and ((t.hora_inicio <= t.hora_fim and agora >= t.hora_inicio and agora < t.hora_fim)
                    or (t.hora_inicio > t.hora_fim and (agora >= t.hora_inicio or agora < t.hora_fim)))) then
        return 1;
    end if;
    return 0;
end $$;

-- Gross weight of that many pieces of the product (by product code). PL/pgSQL keeps its plan for
-- the session; an SQL function with a subquery is planned again in every statement that calls it
-- (a box's tare, twice a box).
create function kavro_sys.peso_bruto_produto(p_codigo_produto text, p_pecas numeric) returns numeric
language plpgsql stable as $$
begin
    return coalesce((select coalesce(p.peso_bruto_peca, 0) * coalesce(p_pecas, 0)
                       from kavro_ven.produto p where p.codigo_produto = p_codigo_produto), 0);
end $$;

-- Label text of a separation lot: "LOTE nnn - dd/mm/yyyy".
create function kavro_sys.etiqueta_lote(p_id_lote_separacao numeric) returns varchar
language sql stable as $$
    select ('LOTE ' || lpad(l.sequencia_lote::bigint::text, 3, '0') || ' - '
            || to_char(l.data_lote, 'DD/MM/YYYY'))::varchar
      from kavro_pcp.lote_separacao l where l.id_lote_separacao = p_id_lote_separacao
$$;

-- Stores a detected serial port on a scale item.
create function kavro_sys.setar_porta_serial_balanca(p_id_parametro_balanca_item numeric,
                                                     p_porta varchar) returns numeric
language plpgsql volatile as $$
begin
    update kavro_pcp.parametro_balanca_item set porta = p_porta
     where id_parametro_balanca_item = p_id_parametro_balanca_item;
    return null;
end $$;

-- Records a movement of a lot entry in the lot current account; returns the movement id.
create function kavro_sys.incluir_conta_corrente_lote(
    p_id_lote_entrada numeric, p_id_lote_saida numeric, p_id_pallet numeric,
    p_id_ordem_venda numeric, p_id_nota_fiscal numeric, p_id_requisicao numeric,
    p_sequencial_produto numeric, p_codigo_almoxarifado numeric, p_numero_caixa varchar,
    p_data_producao timestamp, p_peso numeric, p_id_lote_entrada_origem numeric,
    p_tipo_movimento numeric, p_especie_movimento varchar, p_observacao varchar,
    p_entrada varchar, p_estorno numeric) returns numeric
language plpgsql volatile as $$
declare
    v_id numeric := nextval('kavro_pcp.sq_conta_corrente_lote');
begin
    insert into kavro_pcp.conta_corrente_lote
        (id_conta_corrente_lote, id_lote_entrada, id_lote_saida, id_pallet, id_ordem_venda,
         id_nota_fiscal, id_requisicao, sequencial_produto, codigo_almoxarifado, numero_caixa,
         data_producao, peso, id_lote_entrada_origem, tipo_movimento, especie_movimento,
         observacao, entrada, estorno, data_criacao, usuario_criacao)
    values
        (v_id, p_id_lote_entrada, p_id_lote_saida, p_id_pallet, p_id_ordem_venda,
         p_id_nota_fiscal, p_id_requisicao, p_sequencial_produto, p_codigo_almoxarifado,
         p_numero_caixa, p_data_producao, p_peso, p_id_lote_entrada_origem, p_tipo_movimento,
         p_especie_movimento, p_observacao, p_entrada, coalesce(p_estorno, 0),
         kavro_sys.sysdate(), kavro_sys.db_user());
    return v_id;
end $$;

-- Session state read by the delete trigger of kavro_pcp.lote_entrada.
create function kavro_sys.set_cancelando_impressao(p_valor numeric) returns numeric
language sql volatile as $$
    select set_config('kavro.cancelando_impressao', coalesce(p_valor, 0)::text, false)::numeric
$$;

create function kavro_sys.get_cancelando_impressao() returns numeric
language sql stable as $$
    select coalesce(nullif(current_setting('kavro.cancelando_impressao', true), '')::numeric, 0)
$$;

create function kavro_sys.set_motivo_nao_impressao(p_motivo varchar) returns varchar
language sql volatile as $$
    select set_config('kavro.motivo_nao_impressao', coalesce(p_motivo, ''), false)::varchar
$$;

create function kavro_sys.get_motivo_nao_impressao() returns varchar
language sql stable as $$
    select nullif(current_setting('kavro.motivo_nao_impressao', true), '')::varchar
$$;

create function kavro_pcp.tr_lote_entrada_nao_impresso() returns trigger
language plpgsql as $$
begin
    if kavro_sys.get_cancelando_impressao() = 1 then
        insert into kavro_pcp.lote_entrada_nao_impresso
            (id_lote_entrada, numero_caixa, motivo, data_criacao, usuario)
        values (old.id_lote_entrada, old.numero_caixa, kavro_sys.get_motivo_nao_impressao(),
                kavro_sys.sysdate(), kavro_sys.db_user());
    end if;
    return old;
end $$;

create trigger tr_lote_entrada_nao_impresso after delete on kavro_pcp.lote_entrada
for each row execute function kavro_pcp.tr_lote_entrada_nao_impresso();
