#pragma once

#include "platform/db/Types.h"

#include <QDialog>

class QAction;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;
class QVBoxLayout;
class TModeloPesquisa;

// The window every search dialog shares: OK and Cancela, a search panel with the word and its
// button, the grid of rows, and the commands and keys that go with them.
class TF_PesquisaJanela : public QDialog
{
    Q_OBJECT
public:
    virtual void B_LocalizaClick() = 0;
    void B_OKClick();

    QToolButton* B_OK;
    QToolButton* B_Cancela;
    QWidget* PanelPesquisa; // hidden when the caller offers no word search
    QLineEdit* Word_Search;
    QPushButton* B_Localiza;
    QTableView* DBGrid1;
    QAction* A_Localiza; // the form's search command (F3)

protected:
    TF_PesquisaJanela(const QString& textoBusca, bool enterNaGradeOk, QWidget* parent);

    virtual void duploClique() { B_OKClick(); }
    virtual void tituloClicado(int) { }
    void mostraPesquisa(bool mostra); // the panel and the search command
    // The names shown and matched stay those of the first result since esqueceNomes(): a quoted
    // name in a search or an order would otherwise change their case.
    void nomesEstaveis(platform::db::ResultSet& resultado);
    void esqueceNomes() { colunas_.clear(); }
    const QVector<platform::db::Column>& colunas() const { return colunas_; }
    void mostraLinhas(); // after the model was loaded: the first row becomes current
    void focaPalavraOuGrade();
    QVariantList linhaAtual() const; // every field of the current row; empty without one

    QGridLayout* painelLayout; // the word edit and its button sit in row 0, columns 2 and 3
    QVBoxLayout* janelaLayout;
    TModeloPesquisa* modelo;

private:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void menuDaPalavra(const QPoint& ponto);

    bool enterNaGradeOk_;
    QVector<platform::db::Column> colunas_;
};
