-- Stations log in with their own users and take the privileges of the role kavro_user
-- ("SET ROLE" with the role named in the station's settings). The plant view (painel) only
-- reads: its login is a member of kavro_leitura, which may read the day's summary, the records
-- it lists with their boxes, the lines, products and order items they name, and the server's
-- clock; nothing else (run again on an older database, this takes back what it had beyond).
-- The roles are created when the installing user may create roles; otherwise the grants are left
-- to the administrator.
do $$
declare
    papel text;
begin
    foreach papel in array array['kavro_user', 'kavro_leitura'] loop
        if not exists (select 1 from pg_roles where rolname = papel) then
            begin
                execute format('create role %I nologin', papel);
            exception when insufficient_privilege then
                raise notice 'role % not created (%): grant the host schemas to the users', papel, sqlerrm;
                return;
            when unique_violation or duplicate_object then
                null; -- another install on the same server created it meanwhile
            end;
        end if;
    end loop;
    grant usage on schema kavro, kavro_pcp, kavro_ven, kavro_mat, kavro_pec, kavro_fis, kavro_sys
        to kavro_user;
    grant select, insert, update, delete
        on all tables in schema kavro, kavro_pcp, kavro_ven, kavro_mat, kavro_pec, kavro_fis to kavro_user;
    grant usage, select, update on all sequences in schema kavro_pcp to kavro_user;
    grant execute on all functions in schema kavro, kavro_pcp, kavro_sys to kavro_user;
    revoke all on all tables in schema kavro, kavro_pcp, kavro_ven, kavro_mat, kavro_pec, kavro_fis
        from kavro_leitura;
    revoke usage on schema kavro, kavro_mat, kavro_pec, kavro_fis from kavro_leitura;
    grant usage on schema kavro_pcp, kavro_ven, kavro_sys to kavro_leitura;
    grant select on kavro_pcp.resumo_producao_codigo, kavro_pcp.resumo_producao_faixa,
        kavro_pcp.resumo_producao_peso, kavro_pcp.producao_automatica, kavro_pcp.lote_entrada,
        kavro_pcp.pre_etiqueta, kavro_pcp.linha_producao, kavro_pcp.item_tabela_pcp, kavro_ven.produto
        to kavro_leitura;
    grant execute on function kavro_sys.sysdate() to kavro_leitura;
end $$;
