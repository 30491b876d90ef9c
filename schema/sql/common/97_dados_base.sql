-- Reference rows every database starts with.

insert into kavro_ven.idioma (id_idioma, descricao) values (1, 'PORTUGUÊS');
insert into kavro_ven.idioma (id_idioma, descricao) values (2, 'ESPAÑOL');
insert into kavro_ven.idioma (id_idioma, descricao) values (3, 'ENGLISH');
insert into kavro_ven.idioma (id_idioma, descricao) values (14, 'PORTUGUÊS (ETIQUETA DE ERRO)');

insert into kavro.traducao_erro (id_traducao_erro, trecho, mensagem)
values (1, 'duplicate key value', 'Registro já cadastrado.');
insert into kavro.traducao_erro (id_traducao_erro, trecho, mensagem)
values (2, 'UNIQUE constraint failed', 'Registro já cadastrado.');
insert into kavro.traducao_erro (id_traducao_erro, trecho, mensagem)
values (3, 'violates not-null constraint', 'Campo obrigatório não informado.');
insert into kavro.traducao_erro (id_traducao_erro, trecho, mensagem)
values (4, 'NOT NULL constraint failed', 'Campo obrigatório não informado.');
insert into kavro.traducao_erro (id_traducao_erro, trecho, mensagem)
values (5, 'CTB_ONLINE', 'Inconsistência na contabilização. Verifique o relatório de inconsistências.');
insert into kavro.traducao_erro (id_traducao_erro, trecho, mensagem)
values (6, 'server closed the connection', 'Conexão com o banco de dados perdida. Tente novamente.');
insert into kavro.traducao_erro (id_traducao_erro, trecho, mensagem)
values (7, 'database is locked', 'Banco de dados ocupado. Tente novamente.');

-- The configuration table holds exactly one row.
insert into kavro.config_kavro (utiliza_rendimento) values (0);
