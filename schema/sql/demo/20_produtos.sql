-- Products, their materials, packaging and label layouts.

insert into kavro_ven.linha_produto (id_linha_produto, descricao, origem) values (1, 'CORTES BOVINOS', 'P');
insert into kavro_ven.embalagem (id_embalagem, descricao, peso_embalagem, utiliza_embalagem_plastica,
    peso_embalagem_plastica)
values (1, 'CAIXA PAPELÃO 20 KG', 0.8, 0, 0);
insert into kavro_ven.embalagem (id_embalagem, descricao, peso_embalagem, utiliza_embalagem_plastica,
    peso_embalagem_plastica)
values (2, 'CAIXA COM SACO PLÁSTICO', 0.9, 1, 0.1);

insert into kavro_pcp.familia (id_familia, descricao) values (1, 'BOVINOS');
insert into kavro_pcp.grupo (id_grupo, id_familia, descricao) values (1, 1, 'CORTES TRASEIRO');

-- Label layouts: 1 box label (ZPL), 2 export layout (records and fields), 3 error label (ZPL).
-- A station's label request carries the box number, not the lot entry's id.
insert into kavro_ven.layout_exp (id_layout_exp, descricao, tipo, id_idioma, ativo, novo_layout, sql,
    layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi)
values (1, 'ETIQUETA CAIXA ZPL', 'E', 1, 1, 1,
'select l.numero_caixa, p.codigo_produto, p.descricao, l.peso, l.quantidade, l.data_producao, l.data_validade
  from kavro_pcp.lote_entrada l
  join kavro_ven.produto p on p.sequencial_produto = l.sequencial_produto
 where l.numero_caixa = :NUMERO_CAIXA',
'^XA^CI28
^CF0,40^FO40,30^FD<<DESCRICAO>>^FS
^CF0,30^FO40,90^FDProduto: <<CODIGO_PRODUTO>>   Peças: <<QUANTIDADE>>^FS
^FO40,130^FDPeso líquido: <<PESO>> kg^FS
^FO40,170^FDProdução: <<DATA_PRODUCAO>>   Validade: <<DATA_VALIDADE>>^FS
^FO40,220^BY3^BCN,100,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^XZ',
'^XA^CI28
^CF0,60^FO60,45^FD<<DESCRICAO>>^FS
^CF0,45^FO60,135^FDProduto: <<CODIGO_PRODUTO>>   Peças: <<QUANTIDADE>>^FS
^FO60,195^FDPeso líquido: <<PESO>> kg^FS
^FO60,255^FDProdução: <<DATA_PRODUCAO>>   Validade: <<DATA_VALIDADE>>^FS
^FO60,330^BY4^BCN,150,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^XZ',
'^XA^CI28
^CF0,120^FO120,90^FD<<DESCRICAO>>^FS
^CF0,90^FO120,270^FDProduto: <<CODIGO_PRODUTO>>   Peças: <<QUANTIDADE>>^FS
^FO120,390^FDPeso líquido: <<PESO>> kg^FS
^FO120,510^FDProdução: <<DATA_PRODUCAO>>   Validade: <<DATA_VALIDADE>>^FS
^FO120,660^BY8^BCN,300,Y,N,N^FD<<NUMERO_CAIXA>>^FS
^XZ');

insert into kavro_ven.layout_exp (id_layout_exp, descricao, prefixo, extensao, tipo, id_idioma, ativo,
    novo_layout, sql)
values (2, 'ETIQUETA EXPORTAÇÃO', 'ETQ', 'TXT', 'E', 1, 1, 0,
'select l.numero_caixa, p.codigo_produto, p.descricao, l.peso
  from kavro_pcp.lote_entrada l
  join kavro_ven.produto p on p.sequencial_produto = l.sequencial_produto
 where l.numero_caixa = :NUMERO_CAIXA');
insert into kavro_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, descricao, fixo)
values (1, 2, 1, 'CABEÇALHO', 0);
insert into kavro_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, descricao, fixo)
values (2, 2, 2, 'DADOS', 1);
insert into kavro_ven.layout_exp_campo (id_layout_exp_campo, id_layout_exp_registro, ordem, nome, tipo, formato,
    tamanho, conteudo, elimina_espaco_vazio)
values (1, 1, 1, 'TITULO', 'C', null, 20, 'ETIQUETA DE CAIXA', 0);
insert into kavro_ven.layout_exp_campo (id_layout_exp_campo, id_layout_exp_registro, ordem, nome, tipo, formato,
    tamanho, conteudo, elimina_espaco_vazio)
values (2, 2, 1, 'CAIXA', 'V', null, 12, 'NUMERO_CAIXA', 1);
insert into kavro_ven.layout_exp_campo (id_layout_exp_campo, id_layout_exp_registro, ordem, nome, tipo, formato,
    tamanho, conteudo, elimina_espaco_vazio)
values (3, 2, 2, 'PRODUTO', 'V', null, 10, 'CODIGO_PRODUTO', 1);
insert into kavro_ven.layout_exp_campo (id_layout_exp_campo, id_layout_exp_registro, ordem, nome, tipo, formato,
    tamanho, conteudo, elimina_espaco_vazio)
values (4, 2, 3, 'DESCRICAO', 'V', null, 40, 'DESCRICAO', 0);
insert into kavro_ven.layout_exp_campo (id_layout_exp_campo, id_layout_exp_registro, ordem, nome, tipo, formato,
    tamanho, conteudo, elimina_espaco_vazio)
values (5, 2, 4, 'PESO', 'V', 'FM99990D000', 10, 'PESO', 1); -- a number needs its mask to print

-- Error label: the box number it receives is the id of the station's production record.
insert into kavro_ven.layout_exp (id_layout_exp, descricao, tipo, id_idioma, ativo, novo_layout, sql,
    layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi)
values (3, 'ETIQUETA ERRO ZPL', 'E', 14, 1, 1,
'select p.id_producao_automatica, p.mensagem_erro, p.string_plc, p.data_criacao
  from kavro_pcp.producao_automatica p
 where p.id_producao_automatica = :NUMERO_CAIXA',
'^XA^CI28
^CF0,40^FO40,30^FDCAIXA REJEITADA^FS
^CF0,25^FO40,90^FB720,4,0,L^FD<<MENSAGEM_ERRO>>^FS
^FO40,200^FDLeitura: <<STRING_PLC>>^FS
^FO40,240^FDRegistro <<ID_PRODUCAO_AUTOMATICA>> em <<DATA_CRIACAO>>^FS
^XZ',
'^XA^CI28
^CF0,60^FO60,45^FDCAIXA REJEITADA^FS
^CF0,38^FO60,135^FB1080,4,0,L^FD<<MENSAGEM_ERRO>>^FS
^FO60,300^FDLeitura: <<STRING_PLC>>^FS
^FO60,360^FDRegistro <<ID_PRODUCAO_AUTOMATICA>> em <<DATA_CRIACAO>>^FS
^XZ',
'^XA^CI28
^CF0,120^FO120,90^FDCAIXA REJEITADA^FS
^CF0,75^FO120,270^FB2160,4,0,L^FD<<MENSAGEM_ERRO>>^FS
^FO120,600^FDLeitura: <<STRING_PLC>>^FS
^FO120,720^FDRegistro <<ID_PRODUCAO_AUTOMATICA>> em <<DATA_CRIACAO>>^FS
^XZ');

insert into kavro_mat.material (codigo_material, descricao, id_layout_exp, codigo_almoxarifado)
values (1, 'CORTES BOVINOS RESFRIADOS', 1, 1);
insert into kavro_mat.material (codigo_material, descricao, id_layout_exp, codigo_almoxarifado)
values (2, 'CORTES BOVINOS EXPORTAÇÃO', 2, 1);

-- Codes are stored without leading zeros, as the station reads them.
insert into kavro_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_unidade_medida, id_grupo,
    codigo_material, id_linha_produto, id_embalagem, codigo_almoxarifado, dias_validade, dias_congelamento,
    peso_bruto, peso_bruto_peca, peso_liquido, tipo_classificacao)
values (1, '101', 'CONTRA FILÉ BOVINO RESFRIADO', 'KG', 1, 1, 1, 1, 1, 45, 0, 20, 0.05, 18, 'CX');
insert into kavro_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_unidade_medida, id_grupo,
    codigo_material, id_linha_produto, id_embalagem, codigo_almoxarifado, dias_validade, dias_congelamento,
    peso_bruto, peso_bruto_peca, peso_liquido, tipo_classificacao)
values (2, '102', 'PICANHA BOVINA RESFRIADA', 'KG', 1, 1, 1, 2, 1, 45, 0, 15, 0.05, 13, 'CX');
insert into kavro_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_unidade_medida, id_grupo,
    codigo_material, id_linha_produto, id_embalagem, codigo_almoxarifado, dias_validade, dias_congelamento,
    peso_bruto, peso_bruto_peca, peso_liquido, tipo_classificacao)
values (3, '103', 'ALCATRA BOVINA EXPORTAÇÃO', 'KG', 1, 2, 1, 1, 1, 90, 0, 25, 0.05, 22, 'CX');
-- Standard weight: a net weight between 8 and 12 kg is recorded as 10 kg.
insert into kavro_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_unidade_medida, id_grupo,
    codigo_material, id_linha_produto, id_embalagem, codigo_almoxarifado, dias_validade, dias_congelamento,
    peso_bruto, peso_bruto_peca, peso_liquido, tipo_classificacao, permite_peso_padrao, tipo_peso_padrao,
    variacao_peso_padrao_minimo, variacao_peso_padrao_maximo)
values (4, '104', 'COSTELA BOVINA PESO PADRÃO', 'KG', 1, 1, 1, 1, 1, 30, 0, 11, 0.05, 10, 'CX', 1, 'V', 2, 2);

insert into kavro_ven.produto_pcp (sequencial_produto, id_idioma, descricao) values (1, 1, 'CONTRA FILÉ');
insert into kavro_ven.produto_pcp (sequencial_produto, id_idioma, descricao) values (1, 3, 'STRIPLOIN');
insert into kavro_ven.produto_pcp (sequencial_produto, id_idioma, descricao) values (2, 1, 'PICANHA');
insert into kavro_ven.produto_pcp (sequencial_produto, id_idioma, descricao) values (3, 1, 'ALCATRA');
insert into kavro_ven.produto_pcp (sequencial_produto, id_idioma, descricao) values (3, 3, 'RUMP');
insert into kavro_ven.produto_pcp (sequencial_produto, id_idioma, descricao) values (4, 1, 'COSTELA');
