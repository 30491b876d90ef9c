-- Tables private to each session: the host's hand-over rows (KAVRO.KAVRO_SESSION), the
-- temporary key lists (KAVRO.CLAUSULA_IN) and the published accounting inconsistencies
-- (KAVRO_FIS.INCONSISTENCIA_CONTABILIZACAO). Rows carry the backend's pid and a session token and the
-- views show only this session's rows, so several stations can share one database, and rows an
-- ended session left behind never reach a new session that got the same pid. Those leftovers are
-- purged when a session first writes.

create function kavro.tr_sessao_limpeza() returns trigger
language plpgsql as $$
declare
    marca text := 'kavro.limpo_' || tg_table_name;
begin
    if current_setting(marca, true) is distinct from 'S' then
        execute format('delete from %I.%I c '
                       ' where (c.sessao_pid = pg_backend_pid() and c.sessao_token <> kavro_sys.sessao_token()) '
                       '    or not exists (select 1 from pg_stat_activity a where a.pid = c.sessao_pid)',
                       tg_table_schema, tg_table_name);
        perform set_config(marca, 'S', false);
    end if;
    return null;
end $$;

create table kavro.kavro_session_sessao (
    sessao_pid integer not null default pg_backend_pid(),
    sessao_token varchar(36) not null default kavro_sys.sessao_token(),
    name varchar(200),
    c_value varchar(2000),
    n_value numeric
);
create index ix_kavro_session_sessao on kavro.kavro_session_sessao (sessao_pid, name);

create view kavro.kavro_session as
select name, c_value, n_value
  from kavro.kavro_session_sessao
 where sessao_pid = pg_backend_pid() and sessao_token = kavro_sys.sessao_token();

create trigger tr_kavro_session_limpeza before insert on kavro.kavro_session_sessao
for each statement execute function kavro.tr_sessao_limpeza();

create table kavro.clausula_in_sessao (
    sessao_pid integer not null default pg_backend_pid(),
    sessao_token varchar(36) not null default kavro_sys.sessao_token(),
    chave numeric,
    numero numeric,
    data timestamp,
    caracter varchar(4000)
);
create index ix_clausula_in_sessao on kavro.clausula_in_sessao (sessao_pid, chave);

create view kavro.clausula_in as
select chave, numero, data, caracter
  from kavro.clausula_in_sessao
 where sessao_pid = pg_backend_pid() and sessao_token = kavro_sys.sessao_token();

create trigger tr_clausula_in_limpeza before insert on kavro.clausula_in_sessao
for each statement execute function kavro.tr_sessao_limpeza();

alter table kavro_fis.inconsistencia_contabilizacao_sessao
    add column sessao_pid integer not null default pg_backend_pid(),
    add column sessao_token varchar(36) not null default kavro_sys.sessao_token();
create index ix_inconsistencia_sessao on kavro_fis.inconsistencia_contabilizacao_sessao (sessao_pid);

create view kavro_fis.inconsistencia_contabilizacao as
select codigo_empresa, data, chave, especie, documento, descricao_erro
  from kavro_fis.inconsistencia_contabilizacao_sessao
 where sessao_pid = pg_backend_pid() and sessao_token = kavro_sys.sessao_token();

create trigger tr_inconsistencia_limpeza before insert on kavro_fis.inconsistencia_contabilizacao_sessao
for each statement execute function kavro.tr_sessao_limpeza();
