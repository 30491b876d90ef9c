#pragma once

#include "dialogs/C_Global_Form5.h"

class QAction;
class QMenu;
class QToolButton;

// The base of the library's single-record windows: a close button, Esc to close, and Enter moving
// between fields the way the plant's data-entry users type.
class TF_Single_Form5 : public TF_Global_Form5
{
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget* parent = nullptr);
    ~TF_Single_Form5() override;

    QMenu* PopupMenu3;
    QAction* Sair1;
    QToolButton* B_Sair;

    void B_SairClick();
    void Sair1Click();

protected:
    // Adds a button to the toolbar, before the separator; its text and tip come from retranslateUi.
    QToolButton* adicionaBotao(const QString& objectName);
    void retranslateUi() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    bool FormKeyPress(QWidget* alvo);
};
