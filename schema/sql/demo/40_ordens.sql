-- Production orders: the company's default order (100, line 1), an order programmed for the day
-- of creation on every line (100 + line) and a generic order without date on every line
-- (110 + line, found by priority). Every order has an item for each product (order * 10 +
-- product); the export product's items belong to the sales order with lot separation. Every
-- item's packaging tare covers its box, so no product gets a net weight above its gross.

insert into kavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, descricao, situacao, id_linha_producao,
    data_programacao, prioridade, operacao, origem, id_familia, data_criacao)
values (100, 1, 'OP PADRÃO', 'A', 1, null, 1, 'P', 'P', 1, sysdate());

insert into kavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, descricao, situacao, id_linha_producao,
    data_programacao, prioridade, operacao, origem, id_familia, data_criacao)
select 100 + id_linha_producao, 1, 'OP PROGRAMADA ' || descricao, 'A', id_linha_producao, data_servidor(0), 2,
       'P', 'P', 1, sysdate()
  from kavro_pcp.linha_producao;

insert into kavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, descricao, situacao, id_linha_producao,
    data_programacao, prioridade, operacao, origem, id_familia, data_criacao)
select 110 + id_linha_producao, 1, 'OP GENÉRICA ' || descricao, 'A', id_linha_producao, null, 3,
       'P', 'P', 1, sysdate()
  from kavro_pcp.linha_producao;

insert into kavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao,
    prioridade_producao, quantidade_produzir, quantidade_produzida, tolerancia, tipo_unidade_medida,
    qtd_minima_pecas, qtd_maxima_pecas, limite_minimo_peso, limite_maximo_peso, tara_embalagem,
    imprime_validade, id_layout_exp, id_ordem_venda)
select t.id_tabela_pcp * 10 + p.sequencial_produto, t.id_tabela_pcp, p.sequencial_produto, 'A',
       p.sequencial_produto, 100000, 0, 0, 'U', 0, 99, 1, 60,
       -- a bagged box: the outer box goes back onto the label's gross weight, the rest is tare
       case when e.utiliza_embalagem_plastica = 1 then e.peso_embalagem + 0.2 else 0.5 end, 1, m.id_layout_exp,
       case when p.sequencial_produto = 3 then 1 end
  from kavro_pcp.tabela_pcp t
 cross join kavro_ven.produto p
  join kavro_mat.material m on m.codigo_material = p.codigo_material
  left join kavro_ven.embalagem e on e.id_embalagem = p.id_embalagem;
