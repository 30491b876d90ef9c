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

// Shows the text, trimmed, in a new standard message window with only Ok, modally; safe from any
// thread (a worker waits until the operator closes it). Without a window service the message goes
// to the installed message service instead, so a station without windows never blocks on it.
void ExibeMensagemPadrao(const QString& texto, int tamanhoFonte, bool disparaSomErro);
