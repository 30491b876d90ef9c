-- Stations log in with their own users and take the privileges of the role kavro_user
-- ("SET ROLE" with the role named in the station's settings). The role is created when the
-- installing user may create roles; otherwise the grants are left to the administrator.
do $$
begin
    if not exists (select 1 from pg_roles where rolname = 'kavro_user') then
        begin
            create role kavro_user nologin;
        exception when insufficient_privilege then
            raise notice 'role kavro_user not created (%): grant the host schemas to the stations'' users', sqlerrm;
            return;
        when unique_violation or duplicate_object then
            null; -- another install on the same server created it meanwhile
        end;
    end if;
    grant usage on schema kavro, kavro_pcp, kavro_ven, kavro_mat, kavro_pec, kavro_fis, kavro_sys to kavro_user;
    grant select, insert, update, delete
        on all tables in schema kavro, kavro_pcp, kavro_ven, kavro_mat, kavro_pec, kavro_fis to kavro_user;
    grant usage, select, update on all sequences in schema kavro_pcp to kavro_user;
    grant execute on all functions in schema kavro, kavro_pcp, kavro_sys to kavro_user;
end $$;
