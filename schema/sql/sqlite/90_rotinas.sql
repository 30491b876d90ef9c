-- Lot entries deleted while the session marks a cancelled print keep a record with its reason.
create trigger kavro_pcp.tr_lote_entrada_nao_impresso after delete on lote_entrada
when get_cancelando_impressao() = 1
begin
    insert into lote_entrada_nao_impresso (id_lote_entrada, numero_caixa, motivo, data_criacao, usuario)
    values (old.id_lote_entrada, old.numero_caixa, get_motivo_nao_impressao(), sysdate(), db_user());
end;
