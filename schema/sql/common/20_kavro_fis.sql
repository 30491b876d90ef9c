-- Companies and accounting-posting inconsistencies.

create table kavro_fis.empresa (
    codigo_empresa numeric primary key,
    razao_social varchar(120),
    nome_fantasia varchar(120),
    cnpj varchar(20),
    sif numeric
);

-- The inconsistencies the error dialog shows and then deletes, one list per session: the backend
-- files (91_sessao.sql) add the session's columns and the view kavro_fis.inconsistencia_contabilizacao
-- that shows only the session's rows.
create table kavro_fis.inconsistencia_contabilizacao_sessao (
    codigo_empresa numeric,
    data timestamp,
    chave numeric,
    especie varchar(10),
    documento varchar(30),
    descricao_erro text
);

-- Inconsistencies found by a failed posting, per database user, until grava_inconsistencia
-- publishes them.
create table kavro_fis.inconsistencia_pendente (
    usuario varchar(60),
    codigo_empresa numeric,
    data timestamp,
    chave numeric,
    especie varchar(10),
    documento varchar(30),
    descricao_erro text
);
