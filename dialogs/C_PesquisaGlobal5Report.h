#pragma once

#include "platform/db/Query.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QToolButton;
class TModeloPesquisa;

enum pgStyle { pgSingle = 0, pgWordSearch = 1 };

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
class TF_PesquisaGlobal5Report : public QDialog
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget* parent = nullptr);

    TParametrosPesquisa parametrosPesquisa;

    std::optional<QStringList> Open(); // nothing when cancelled or failed
    void B_LocalizaClick();
    void B_OKClick();

    QToolButton* B_OK;
    QToolButton* B_Cancela;
    QPushButton* B_Localiza;
    QLineEdit* Word_Search;
    QComboBox* ComboBox1; // fields
    QComboBox* ComboBox2; // operators
    QRadioButton* RB_Maiusculas;
    QRadioButton* RB_Minusculas;
    QRadioButton* RB_Identico;
    QCheckBox* CB_Ativos;
    QCheckBox* CB_Inativos;
    QWidget* PanelSelecao;
    QPushButton* B_SelecionarTodos;
    QPushButton* B_DesmarcarTodos;
    QPushButton* B_InverterSelecao;
    QTableView* cxGrid1;
    platform::db::Query Query1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reseta() { parametrosPesquisa = {}; }
    void abre();
    void preencheCampos();
    void marcaTodas(const std::function<bool(bool)>& novaMarca);
    int coluna(const QString& nome) const; // -1 when the query has no such field
    QStringList resultado() const;
    void duploClique();

    TModeloPesquisa* modelo_;
    bool filtroAtivo_ = false;
};

extern TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;
