#pragma once

#include "data/Traduzivel.h"

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The standard message window: a large red text, an Ok button and an optional error sound.
class TF_MensagemPadrao : public Traduzivel<QDialog>
{
    Q_OBJECT
public:
    explicit TF_MensagemPadrao(QWidget* parent = nullptr);

    QFrame* pnlMsg;
    QLabel* lblMsg;
    QPushButton* btnOk;
    QPushButton* btnSim;
    QPushButton* btnNao;
    bool DisparaSomErro = false;

protected:
    void showEvent(QShowEvent* event) override;
    void retranslateUi() override;
};

// Shows the text, trimmed, in a new standard message window with only Ok, and logs it. From the main
// thread (the operator's own action) the window is modal; from any other thread it stays open beside
// the station while the caller goes on at once (one window per text). Without a window service the
// message goes to the installed message service instead.
void ExibeMensagemPadrao(const QString& texto, int tamanhoFonte, bool disparaSomErro);
