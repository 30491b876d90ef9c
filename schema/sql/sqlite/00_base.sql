-- Sequences live in a table; nextval('schema.name') is a function of the connection.
create table kavro.sequencias (
    nome varchar(100) primary key,
    valor integer not null,
    incremento integer not null default 1
);

-- The database user of this data folder, reported by db_user().
create table kavro.usuario_banco (
    usuario varchar(60) not null
);
insert into kavro.usuario_banco (usuario) values ('KAVRO');
