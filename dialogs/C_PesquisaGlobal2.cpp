/*
 * Sets up the simple field search with "Contendo" first and passes an empty order, so the frame
 * adds no ORDER BY until a title is clicked.
 */
#include "dialogs/C_PesquisaGlobal2.h"

TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* parent)
    : TF_PesquisaSimples({ operadoresContendo, QStringLiteral("&Pesquisar"), false, true, true }, parent)
{
}

bool TF_PesquisaGlobal2::Open(const QString& sql, int resultField, QVariant& resultado, pgStyle style,
    int defaultOperator, int defaultField)
{
    return abreSimples(sql, resultField, resultado, {}, style, defaultOperator, defaultField);
}
