-- Tables private to each connection: the host's hand-over rows (KAVRO.KAVRO_SESSION) and the
-- temporary key lists (KAVRO.CLAUSULA_IN). Rows carry the connection's random session id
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
