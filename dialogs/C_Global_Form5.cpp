/*
 * Lays out the frame shared by the derived windows: a white toolbar strip on top, a thin line, and
 * an empty content layout below. The constructor leaves one separator in the toolbar and conteudo_
 * open for derived classes to fill.
 */
#include "dialogs/C_Global_Form5.h"

#include <QFrame>
#include <QToolBar>
#include <QVBoxLayout>

TF_Global_Form5::TF_Global_Form5(QWidget* parent)
    : Traduzivel(parent)
{
    Panel_ToolBar = new QFrame(this);
    Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    // Of the 37 pixels, Panel_TopToolBar takes 5 and leaves 32 for ToolBar1.
    Panel_ToolBar->setFixedHeight(37);
    // Without this the panel would not paint the white set in its palette.
    Panel_ToolBar->setAutoFillBackground(true);
    QPalette branco = Panel_ToolBar->palette();
    branco.setColor(QPalette::Window, Qt::white);
    Panel_ToolBar->setPalette(branco);

    Panel_TopToolBar = new QWidget(Panel_ToolBar);
    Panel_TopToolBar->setObjectName(QStringLiteral("Panel_TopToolBar"));
    Panel_TopToolBar->setFixedHeight(5);
    ToolBar1 = new QToolBar(Panel_ToolBar);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar1->setPalette(branco);
    Panel_Separator_1 = new QFrame(Panel_ToolBar);
    Panel_Separator_1->setObjectName(QStringLiteral("Panel_Separator_1"));
    Panel_Separator_1->setFixedWidth(1);
    Panel_Separator_1->setFrameShape(QFrame::VLine);
    // adicionaBotao inserts in front of the last toolbar action, so this one must exist before any
    // button is added.
    ToolBar1->addWidget(Panel_Separator_1);

    auto* faixa = new QVBoxLayout(Panel_ToolBar);
    faixa->setContentsMargins(0, 0, 0, 0);
    faixa->setSpacing(0);
    faixa->addWidget(Panel_TopToolBar);
    faixa->addWidget(ToolBar1);

    Bevel_Panel = new QFrame(this);
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    Bevel_Panel->setFrameShape(QFrame::HLine);

    auto* janela = new QVBoxLayout(this);
    janela->setContentsMargins(0, 0, 0, 0);
    janela->setSpacing(0);
    janela->addWidget(Panel_ToolBar);
    janela->addWidget(Bevel_Panel);
    conteudo_ = new QVBoxLayout;
    conteudo_->setContentsMargins(4, 4, 4, 4);
    // Hands conteudo_ to janela, and the stretch of 1 gives it the spare height.
    janela->addLayout(conteudo_, 1);
    TF_Global_Form5::retranslateUi();
}

void TF_Global_Form5::retranslateUi()
{
    setWindowTitle(tr("<Inserir um Título>"));
}
