#pragma once

#include "data/Traduzivel.h"

#include <QDialog>

class QFrame;
class QToolBar;
class QVBoxLayout;

// The library's base window: a white toolbar strip over the window's own content.
class TF_Global_Form5 : public Traduzivel<QDialog>
{
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget* parent = nullptr);

    QFrame* Panel_ToolBar;
    QWidget* Panel_TopToolBar;
    QToolBar* ToolBar1;
    QFrame* Panel_Separator_1;
    QFrame* Bevel_Panel;

protected:
    // A derived window's version first calls its base's.
    void retranslateUi() override;
    QVBoxLayout* conteudo() const { return conteudo_; } // where derived windows put their controls

private:
    QVBoxLayout* conteudo_;
};
