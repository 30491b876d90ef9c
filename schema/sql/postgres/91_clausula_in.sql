-- KAVRO.CLAUSULA_IN private to each session: rows carry the backend's pid and start time, and the
-- view shows only this session's rows, so an ended session's rows never reach a new session that
-- gets the same pid. Those leftovers are purged when a session first writes.

create table kavro.clausula_in_sessao (
    sessao_pid integer not null default pg_backend_pid(),
    sessao_inicio timestamptz not null default kavro_sys.inicio_sessao(),
    chave numeric,
    numero numeric,
    data timestamp,
    caracter varchar(4000)
);
create index ix_clausula_in_sessao on kavro.clausula_in_sessao (sessao_pid, chave);

create view kavro.clausula_in as
select chave, numero, data, caracter
  from kavro.clausula_in_sessao
 where sessao_pid = pg_backend_pid() and sessao_inicio = kavro_sys.inicio_sessao();

create function kavro.tr_clausula_in_limpeza() returns trigger
language plpgsql as $$
begin
    if current_setting('kavro.clausula_in_limpa', true) is distinct from 'S' then
        delete from kavro.clausula_in_sessao c
         where (c.sessao_pid = pg_backend_pid() and c.sessao_inicio <> kavro_sys.inicio_sessao())
            or not exists (select 1 from pg_stat_activity a where a.pid = c.sessao_pid);
        perform set_config('kavro.clausula_in_limpa', 'S', false);
    end if;
    return null;
end $$;

create trigger tr_clausula_in_limpeza before insert on kavro.clausula_in_sessao
for each statement execute function kavro.tr_clausula_in_limpeza();
