#pragma once

#include "dialogs/C_PesquisaJanela.h"
#include "platform/db/Query.h"

class QComboBox;
class QRadioButton;

enum pgStyle { pgSingle = 0, pgWordSearch = 1 };

// What sets the members of the field-search family apart.
struct TFeitioPesquisa {
    QStringList operadores; // in the order the combo box lists them
    QString textoBusca; // the search button and command
    bool okComUmaLinha = false; // a search finding exactly one row accepts it
    bool ordenaPeloTitulo = false; // a click on a column title orders by that field
    bool enterNaGradeOk = false;
};

// A search over a SELECT wrapped in the search frame: a word searched in a chosen field, compared
// as the chosen operator and case mode say, with the word always bound.
class TF_PesquisaCampo : public TF_PesquisaJanela
{
    Q_OBJECT
public:
    static const QStringList operadoresIniciado; // "Iniciado", "Finalizado", "Contendo", comparisons
    static const QStringList operadoresContendo; // "Contendo", "Iniciado", "Finalizado", comparisons

    void B_LocalizaClick() override;

    QComboBox* ComboBox1; // searchable fields
    QComboBox* ComboBox2; // operators
    QRadioButton* RB_Maiusculas;
    QRadioButton* RB_Minusculas;
    QRadioButton* RB_Identico;
    platform::db::Query Query1;

protected:
    TF_PesquisaCampo(TFeitioPesquisa feitio, QWidget* parent);

    // A field that is neither shown nor searched.
    virtual bool campoOculto(const QString& nome) const;
    virtual int colunaSelecao() const { return -1; }
    virtual int colunaAtivo() const { return -1; }
    virtual bool podeBuscar() { return true; } // false stops the search before it runs
    virtual QStringList condicoesExtras() const { return {}; } // joined after the word's condition
    void tituloClicado(int coluna) override;

    // Opens the frame around sql, ordered by the field ordem when the result has it; fills the
    // field list.
    void preparaConsulta(const QString& prefixo, const QString& sql, const QString& ordem = {});
    void abre(); // reopens Query1 and shows its rows
    void preencheCampos();
    void preseleciona(int campo, int operador); // 1-based; out of range falls back to the first
    int coluna(const QString& nome) const; // -1 when the query has no such field
    void ordenaPor(int coluna);

private:
    TFeitioPesquisa feitio_;
};

// Single-result members: the caller's SELECT, the position of the field returned, a style that can
// hide the search, and the preselected field and operator.
class TF_PesquisaSimples : public TF_PesquisaCampo
{
    Q_OBJECT
protected:
    using TF_PesquisaCampo::TF_PesquisaCampo;

    // resultado: field resultField (1-based) of the chosen row, null when cancelled; true on OK.
    bool abreSimples(const QString& sql, int resultField, QVariant& resultado, const QString& ordem,
        pgStyle style, int defaultOperator, int defaultField);
    void showEvent(QShowEvent* event) override;
};
