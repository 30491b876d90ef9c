-- One line of each kind, with short weighing windows, assigned to the database user; the demo
-- station "ESTACAODEMO" with its scale.

insert into kavro_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa,
    utiliza_esteira_automatizada, fornecedor_esteira_automat, timeout_pesagem, imprime_etiqueta_erro,
    id_layout_pre_etq_erro, host_automatizacao, port_automatizacao, tipo_processo, codigo_fabrica,
    desativar_controle_pc_produz, permite_selecionar_op, codigo_almoxarifado_producao)
values (1, 1, 'LINHA 01 - LEITOR E BALANÇA', 1, 1, null, 300, 1, 3, null, null, 'D', '001', 0, 0, 1);
insert into kavro_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa,
    utiliza_esteira_automatizada, fornecedor_esteira_automat, timeout_pesagem, imprime_etiqueta_erro,
    id_layout_pre_etq_erro, host_automatizacao, port_automatizacao, tipo_processo, codigo_fabrica,
    desativar_controle_pc_produz, permite_selecionar_op, codigo_almoxarifado_producao)
values (2, 1, 'LINHA 02 - APLIPACK', 1, 1, 'Aplipack', 200, 1, 3, '127.0.0.1', 9101, 'D', '002', 0, 0, 1);
insert into kavro_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa,
    utiliza_esteira_automatizada, fornecedor_esteira_automat, timeout_pesagem, imprime_etiqueta_erro,
    id_layout_pre_etq_erro, host_automatizacao, port_automatizacao, tipo_processo, codigo_fabrica,
    desativar_controle_pc_produz, permite_selecionar_op, codigo_almoxarifado_producao)
values (3, 1, 'LINHA 03 - TORFRESMA', 1, 1, 'Torfresma', 200, 1, 3, '127.0.0.1', 9102, 'D', '003', 0, 0, 1);
insert into kavro_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, ativa,
    utiliza_esteira_automatizada, fornecedor_esteira_automat, timeout_pesagem, imprime_etiqueta_erro,
    id_layout_pre_etq_erro, host_automatizacao, port_automatizacao, tipo_processo, codigo_fabrica,
    desativar_controle_pc_produz, permite_selecionar_op, codigo_almoxarifado_producao)
values (4, 1, 'LINHA 04 - ASUAN', 1, 1, 'Asuan', 200, 1, 3, null, null, 'D', '004', 0, 0, 1);

insert into kavro_pcp.usuario_linha_producao (usuario, id_linha_producao)
select upper(db_user()), id_linha_producao from kavro_pcp.linha_producao;

insert into kavro_pcp.processo (id_processo, descricao) values (1, 'DESOSSA');

-- Scale frame of the demo station (the scale simulator's default): STX, 'S' when stable ('U'
-- while moving), a blank, six digits of weight with three decimals, ETX; STX "S 012345" ETX is
-- 12.345 kg. The station trims the packet's control characters (STX), so the stability
-- character is at position 1 and the weight at 3. Reader packets come between STX and ETX.
insert into kavro_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, balanca, porta, sleep,
    caracter_estab, caracter_zerada, utiliza_estabilizacao_balanca, tamanho_string, numero_decimais,
    inicio_string, fim_string, posicoes_peso, posicoes_estab, quantidade_verificacao_peso, bits_segundos,
    bits_dados, bits_parada, paridade, controle_fluxo, porta_leitor, tipo_leitor, string_inicio_leitor,
    string_fim_leitor, bits_segundos_leitor, bits_dados_leitor, bits_parada_leitor, paridade_leitor,
    controle_fluxo_leitor, terminal_sem_porta_serial, usa_spool_impressao_etiqueta, porta_impressora_1,
    resolucao_impressora_zebra, plc_comunicacao, plc_tag_server, plc_tag_identificador, plc_tag_read_item1,
    plc_tag_write_item1)
values (1, 1, 'ESTACAODEMO', 'GENERICA', 'COM3', 50, 'S', 'U', 1, 6, 3, 2, 3, 3, 1, 3, 9600, 8, 1, 'NENHUM',
    'NENHUM', 'COM2', 'SERIAL', chr(2), chr(3), 9600, 8, 1, 'NENHUM', 'NENHUM', 0, 0, 'tcp://127.0.0.1:9100', '1',
    'OPC', 'opc.tcp://127.0.0.1:48400', 'ns=1;s=Ident', 'ns=1;s=Tag', 'ns=1;s=Write');

insert into kavro_pcp.balanca (id_balanca, descricao, nome_modelo_balanca, rotina, forma_envio_peso)
values (1, 'BALANÇA DA ESTAÇÃO DEMO', 'GENERICA', 'G', 0);
insert into kavro_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, id_balanca, padrao,
    comunicacao, detectar_porta_serial, protocolo_captura_peso)
values (1, 1, 1, 1, 'S', 0, 0);
