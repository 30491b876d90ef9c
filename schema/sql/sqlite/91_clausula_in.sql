-- KAVRO.CLAUSULA_IN private to each connection: rows carry the connection's random session id
-- (sessao_id()) and the view shows only this connection's rows. Rows that ended connections left
-- behind are purged after a day.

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
