#pragma once

#include "dialogs/C_PesquisaCampo.h"

// Field search with one result and title ordering; Enter on the grid accepts the current row.
class TF_PesquisaGlobal2 : public TF_PesquisaSimples
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget* parent = nullptr);

    // resultado: field resultField (1-based) of the chosen row, null when cancelled; true on OK.
    bool Open(const QString& sql, int resultField, QVariant& resultado, pgStyle style = pgWordSearch,
        int defaultOperator = 1, int defaultField = 1);
};

extern TF_PesquisaGlobal2* F_PesquisaGlobal2;
