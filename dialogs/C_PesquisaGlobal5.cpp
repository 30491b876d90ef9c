/*
 * Sets up the simple field search with an initial order, trimming orderField because coluna
 * compares whole names.
 */
#include "dialogs/C_PesquisaGlobal5.h"

#include "platform/Text.h"

TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* parent)
    : TF_PesquisaSimples({ operadoresIniciado, QStringLiteral("&Localizar"), true, true }, parent)
{
}

bool TF_PesquisaGlobal5::Open(const QString& sql, int resultField, QVariant& resultado,
    const QString& orderField, pgStyle style, int defaultOperator, int defaultField)
{
    return abreSimples(
        sql, resultField, resultado, platform::Trim(orderField), style, defaultOperator, defaultField);
}

// The hidden column stays in the row linhaAtual returns, so resultField still counts it.
bool TF_PesquisaGlobal5::campoOculto(const QString& nome) const
{
    return nome.compare(QLatin1String("ROWID"), Qt::CaseInsensitive) == 0;
}
