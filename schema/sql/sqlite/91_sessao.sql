-- Tables private to each connection: the host's hand-over rows (KAVRO.KAVRO_SESSION), the
-- temporary key lists (KAVRO.CLAUSULA_IN) and the published accounting inconsistencies
-- (KAVRO_FIS.INCONSISTENCIA_CONTABILIZACAO). Rows carry the connection's random session id
-- (sessao_id()) and the views show only this connection's rows. Rows that ended connections left
-- behind are purged after a day.

create table kavro.kavro_session_sessao (
    sessao integer not null,
    criado real not null,
    name varchar(200),
    c_value varchar(2000),
    n_value numeric
);
create index kavro.ix_kavro_session_sessao on kavro_session_sessao (sessao, name);
create index kavro.ix_kavro_session_criado on kavro_session_sessao (criado);

create view kavro.kavro_session as
select name, c_value, n_value from kavro.kavro_session_sessao where sessao = sessao_id();

create trigger kavro.tr_kavro_session_insert instead of insert on kavro_session
begin
    delete from kavro_session_sessao where criado < julianday('now') - 1 and sessao <> sessao_id();
    insert into kavro_session_sessao (sessao, criado, name, c_value, n_value)
    values (sessao_id(), julianday('now'), new.name, new.c_value, new.n_value);
end;

create trigger kavro.tr_kavro_session_delete instead of delete on kavro_session
begin
    delete from kavro_session_sessao
     where sessao = sessao_id() and name is old.name and c_value is old.c_value and n_value is old.n_value;
end;

create trigger kavro.tr_kavro_session_update instead of update on kavro_session
begin
    update kavro_session_sessao set name = new.name, c_value = new.c_value, n_value = new.n_value
     where sessao = sessao_id() and name is old.name and c_value is old.c_value and n_value is old.n_value;
end;

create table kavro.clausula_in_sessao (
    sessao integer not null,
    criado real not null,
    chave numeric,
    numero numeric,
    data timestamp,
    caracter varchar(4000)
);
create index kavro.ix_clausula_in_sessao on clausula_in_sessao (sessao, chave);
create index kavro.ix_clausula_in_criado on clausula_in_sessao (criado);

create view kavro.clausula_in as
select chave, numero, data, caracter from kavro.clausula_in_sessao where sessao = sessao_id();

create trigger kavro.tr_clausula_in_insert instead of insert on clausula_in
begin
    delete from clausula_in_sessao where criado < julianday('now') - 1 and sessao <> sessao_id();
    insert into clausula_in_sessao (sessao, criado, chave, numero, data, caracter)
    values (sessao_id(), julianday('now'), new.chave, new.numero, new.data, new.caracter);
end;

create trigger kavro.tr_clausula_in_delete instead of delete on clausula_in
begin
    delete from clausula_in_sessao
     where sessao = sessao_id() and chave is old.chave and numero is old.numero
       and data is old.data and caracter is old.caracter;
end;

create trigger kavro.tr_clausula_in_update instead of update on clausula_in
begin
    update clausula_in_sessao
       set chave = new.chave, numero = new.numero, data = new.data, caracter = new.caracter
     where sessao = sessao_id() and chave is old.chave and numero is old.numero
       and data is old.data and caracter is old.caracter;
end;

alter table kavro_fis.inconsistencia_contabilizacao_sessao add column sessao integer not null default 0;
alter table kavro_fis.inconsistencia_contabilizacao_sessao add column criado real not null default 0;
create index kavro_fis.ix_inconsistencia_sessao on inconsistencia_contabilizacao_sessao (sessao);
create index kavro_fis.ix_inconsistencia_criado on inconsistencia_contabilizacao_sessao (criado);

create view kavro_fis.inconsistencia_contabilizacao as
select codigo_empresa, data, chave, especie, documento, descricao_erro
  from kavro_fis.inconsistencia_contabilizacao_sessao where sessao = sessao_id();

create trigger kavro_fis.tr_inconsistencia_insert instead of insert on inconsistencia_contabilizacao
begin
    delete from inconsistencia_contabilizacao_sessao where criado < julianday('now') - 1 and sessao <> sessao_id();
    insert into inconsistencia_contabilizacao_sessao
        (sessao, criado, codigo_empresa, data, chave, especie, documento, descricao_erro)
    values (sessao_id(), julianday('now'), new.codigo_empresa, new.data, new.chave, new.especie, new.documento,
            new.descricao_erro);
end;

-- The dialog only ever clears its session's list whole.
create trigger kavro_fis.tr_inconsistencia_delete instead of delete on inconsistencia_contabilizacao
begin
    delete from inconsistencia_contabilizacao_sessao
     where sessao = sessao_id() and codigo_empresa is old.codigo_empresa and data is old.data
       and chave is old.chave and especie is old.especie and documento is old.documento
       and descricao_erro is old.descricao_erro;
end;
