-- Sequences live in a table; nextval('schema.name') is a function of the connection. The table is
-- in the file of the records that take the values, so that a box's commit writes (and syncs) one file.
create table kavro_pcp.sequencias (
    nome varchar(100) primary key,
    valor integer not null,
    incremento integer not null default 1
);

-- The database user of this data folder, reported by db_user().
create table kavro.usuario_banco (
    usuario varchar(60) not null
);
insert into kavro.usuario_banco (usuario) values ('KAVRO');
