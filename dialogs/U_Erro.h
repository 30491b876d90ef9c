#pragma once

#include "data/Traduzivel.h"

#include <QDialog>
#include <exception>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;

// The module's error dialog: every exception that escapes a window event arrives at Translate.
class TF_Erro : public Traduzivel<QDialog>
{
    Q_OBJECT
public:
    explicit TF_Erro(QWidget* parent = nullptr);

    QLabel* Image1;
    QLabel* Image2;
    QPlainTextEdit* Memo1;
    QPushButton* SpeedButton1;
    QMenu* PopupMenu1;
    QAction* Copiarinformaestcnicas1;
    QAction* Fechar1;
    QString sMensagemTecnica; // the last message as raised

    // Accounting-posting errors list the inconsistencies; any other error is shown as the
    // database's user message. Errors of the database calls propagate, nothing is shown then.
    void Translate(QObject* sender, std::exception_ptr erro);
    void SpeedButton1Click();
    void Copiarinformaestcnicas1Click();
    QString informacoesTecnicas() const; // what the copy puts on the clipboard

protected:
    void retranslateUi() override;

private:
    static QString mensagemUsuario(const QString& mensagemTecnica);
    void listaInconsistencias();
    void mostra();
};

extern TF_Erro* F_Erro;
