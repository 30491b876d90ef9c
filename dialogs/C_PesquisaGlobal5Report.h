#pragma once

#include "dialogs/C_PesquisaCampo.h"

#include <optional>

class QCheckBox;
class QPushButton;

// The request of the richest search dialog.
struct TParametrosPesquisa {
    QString Sql;
    QVariant ResultField = 1; // 1-based; in multiple selection "SEL" comes first and is not counted
    QVariant DefaultField = 2; // 1-based in the list of searchable fields
    QVariant DefaultOperator = 3; // 1-based
    QString nomeCampoAtivo; // field of the active flag (1 active, 0 inactive); empty: no filter
    pgStyle Style = pgWordSearch;
    bool utilizaMultiplasSelecao = false;
};

// A modal search over a SELECT: a word searched in a chosen field, an active/inactive filter and
// one or many chosen rows, whose result field is returned as text.
class TF_PesquisaGlobal5Report : public TF_PesquisaCampo
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget* parent = nullptr);

    TParametrosPesquisa parametrosPesquisa;

    std::optional<QStringList> Open(); // nothing when cancelled or failed

    QCheckBox* CB_Ativos;
    QCheckBox* CB_Inativos;
    QWidget* PanelSelecao;
    QPushButton* B_SelecionarTodos;
    QPushButton* B_DesmarcarTodos;
    QPushButton* B_InverterSelecao;
    QTableView* const cxGrid1 = DBGrid1;

protected:
    void showEvent(QShowEvent* event) override;
    bool campoOculto(const QString& nome) const override;
    int colunaSelecao() const override;
    int colunaAtivo() const override;
    bool podeBuscar() override;
    QStringList condicoesExtras() const override;

private:
    void reseta() { parametrosPesquisa = {}; }
    void marcaTodas(const std::function<bool(bool)>& novaMarca);
    QStringList resultado() const;
    void duploClique() override;

    bool filtroAtivo_ = false;
};

extern TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;
