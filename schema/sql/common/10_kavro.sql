-- Session hand-over, configuration and shared lists of the host application.

-- kavro.kavro_session and kavro.clausula_in are per-session views (backend files, 91_sessao.sql).

-- One row; each setting is a column.
create table kavro.config_kavro (
    utiliza_rendimento numeric default 0
);

-- Companies the session may work with.
create table kavro.empresas_permitidas (
    codigo_empresa numeric primary key
);

-- Readable texts for technical error messages: the longest fragment found in the message wins.
create table kavro.traducao_erro (
    id_traducao_erro numeric primary key,
    trecho varchar(400) not null,
    mensagem varchar(2000) not null
);
