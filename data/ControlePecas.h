#pragma once

#include <QString>

// Piece control: one row, QUANTIDADE_PC_RESTANTE, the pieces still allowed for the order item
// :ID_ITEM_TABELA_PCP of the product :CODIGO_PRODUTO, given the heads that entered its order.
QString SqlQuantidadePcRestante();
