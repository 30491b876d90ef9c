#pragma once

#include "dialogs/C_PesquisaJanela.h"
#include "platform/db/Query.h"

class QRadioButton;

// A search through the caller's own SELECT: the word becomes its parameter "WordSearch"; a title
// click orders by that field, ascending then descending; the accepted row is kept whole.
class TF_PesquisaGlobal : public TF_PesquisaJanela
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget* parent = nullptr);

    platform::db::Query Query; // filled by the caller, with the parameter "WordSearch"
    int ResultField = 1; // 1-based
    bool WordSearch = true; // false: no search panel, the rows as the caller's SELECT gives them
    QVariantList Results; // every field of the accepted row

    // resultado: field ResultField of the chosen row, null when cancelled; true on OK.
    bool Open(QVariant& resultado);
    QVariant GetResults(int campo) const; // 1-based; null out of range or after a cancel
    void B_LocalizaClick() override;
    void ordenaPor(int coluna);

    QRadioButton* RB_Conteudo;
    QRadioButton* RB_IniciadoPor;
    QRadioButton* RB_FinalizadoPor;

protected:
    void showEvent(QShowEvent* event) override;
    void tituloClicado(int coluna) override { ordenaPor(coluna); }

private:
    void abre();
};

extern TF_PesquisaGlobal* F_PesquisaGlobal;
