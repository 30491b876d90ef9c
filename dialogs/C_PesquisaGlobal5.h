#pragma once

#include "dialogs/C_PesquisaCampo.h"

// Field search with one result, ordered by a given field or a clicked title; a search that finds
// exactly one row accepts it. A "ROWID" field is neither shown nor searched.
class TF_PesquisaGlobal5 : public TF_PesquisaSimples
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget* parent = nullptr);

    // resultado: field resultField (1-based) of the chosen row, null when cancelled; true on OK.
    bool Open(const QString& sql, int resultField, QVariant& resultado, const QString& orderField = {},
        pgStyle style = pgWordSearch, int defaultOperator = 3, int defaultField = 1);

protected:
    bool campoOculto(const QString& nome) const override;
};

extern TF_PesquisaGlobal5* F_PesquisaGlobal5;
