-- Records written before the summary existed (an older database): added once as it is created.
do $$
begin
    perform kavro_pcp.resumo_producao_aplicar(1, id_linha_producao, data_criacao, mensagem_erro, true, id_lote_entrada)
       from kavro_pcp.producao_automatica
      where origem_automatica = 1 and data_criacao is not null;
end $$;

-- The stations write the summary through their triggers; the plant view reads it. On a new
-- database the grants of 98_permissoes.sql cover it.
do $$
begin
    if exists (select 1 from pg_roles where rolname = 'kavro_user') then
        grant select, insert, update, delete on kavro_pcp.resumo_producao_codigo, kavro_pcp.resumo_producao_faixa,
            kavro_pcp.resumo_producao_peso to kavro_user;
    end if;
    if exists (select 1 from pg_roles where rolname = 'kavro_leitura') then
        grant select on kavro_pcp.resumo_producao_codigo, kavro_pcp.resumo_producao_faixa,
            kavro_pcp.resumo_producao_peso to kavro_leitura;
    end if;
end $$;
