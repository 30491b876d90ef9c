-- Schemas of the host application, and kavro_sys with the host routines that the statements call
-- by their unqualified names (the connection's search_path starts with kavro_sys).
create schema kavro;
create schema kavro_pcp;
create schema kavro_ven;
create schema kavro_mat;
create schema kavro_pec;
create schema kavro_fis;
create schema kavro_sys;

-- Server local time to the second, as the host reports it.
create function kavro_sys.sysdate() returns timestamp
language sql volatile as $$ select date_trunc('second', localtimestamp) $$;

-- The session user in upper case.
create function kavro_sys.db_user() returns varchar
language sql stable as $$ select upper(session_user::text)::varchar $$;

-- A random token of this session; with the pid it tells this session from an ended one that had
-- the same pid. (The backend's start time is not visible to a station after SET ROLE.)
create function kavro_sys.sessao_token() returns varchar
language plpgsql stable as $$
declare
    v text := current_setting('kavro.sessao_token', true);
begin
    if v is null or v = '' then
        v := gen_random_uuid()::text;
        perform set_config('kavro.sessao_token', v, false);
    end if;
    return v;
end $$;

-- The server's day plus a number of days, at 00:00.
create function kavro_sys.data_servidor(p_dias numeric) returns timestamp
language sql volatile as $$ select date_trunc('day', localtimestamp) + make_interval(days => p_dias::integer) $$;
