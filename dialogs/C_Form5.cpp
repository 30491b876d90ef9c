/*
 * Builds the close button and the context menu on top of the base window and steers the Enter key.
 * While the window is shown, an application-wide event filter catches Enter aimed at its controls
 * and passes it to FormKeyPress, which moves on or leaves the key to the control. Showing installs
 * the filter; hiding and destruction remove it.
 */
#include "dialogs/C_Form5.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

TF_Single_Form5::TF_Single_Form5(QWidget* parent)
    : TF_Global_Form5(parent)
{
    // Naming the hints replaces the default set, and without the maximize hint the window offers
    // no such button.
    setWindowFlags(
        Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    B_Sair = adicionaBotao(QStringLiteral("B_Sair"));
    connect(B_Sair, &QToolButton::clicked, this, &TF_Single_Form5::B_SairClick);

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    Sair1 = PopupMenu3->addAction(QString());
    Sair1->setObjectName(QStringLiteral("Sair1"));
    Sair1->setShortcut(Qt::Key_Escape);
    // An action that sits just in a popup menu does not react to its shortcut; adding it to the
    // window makes Esc work.
    addAction(Sair1);
    connect(Sair1, &QAction::triggered, this, &TF_Single_Form5::Sair1Click);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& p) { PopupMenu3->popup(mapToGlobal(p)); });
    // Has to follow the creation of B_Sair and Sair1, whose texts it sets.
    TF_Single_Form5::retranslateUi();
    QCoreApplication::processEvents();
}

void TF_Single_Form5::retranslateUi()
{
    TF_Global_Form5::retranslateUi();
    B_Sair->setText(tr("&Sair"));
    B_Sair->setToolTip(tr("Fechar a tela"));
    Sair1->setText(tr("&Sair"));
}

QToolButton* TF_Single_Form5::adicionaBotao(const QString& objectName)
{
    auto* botao = new QToolButton(ToolBar1);
    botao->setObjectName(objectName);
    botao->setFixedSize(70, 26);
    // The last action is the separator the base constructor added, so it must stay last. Buttons
    // line up before it in the order of the calls.
    ToolBar1->insertWidget(ToolBar1->actions().constLast(), botao);
    return botao;
}

void TF_Single_Form5::B_SairClick()
{
    close();
}

void TF_Single_Form5::Sair1Click()
{
    close();
}

TF_Single_Form5::~TF_Single_Form5()
{
    // Once this destructor has run, hideEvent no longer reaches this class, so the filter is
    // removed here; removing one that is not installed does nothing.
    QCoreApplication::instance()->removeEventFilter(this);
}

// The window sees its controls' keys first, also those of controls added after it was shown: a
// filter on the application, kept while the window is shown, instead of one per control.
void TF_Single_Form5::showEvent(QShowEvent* event)
{
    TF_Global_Form5::showEvent(event);
    QCoreApplication::instance()->removeEventFilter(this);
    QCoreApplication::instance()->installEventFilter(this);
}

void TF_Single_Form5::hideEvent(QHideEvent* event)
{
    QCoreApplication::instance()->removeEventFilter(this);
    TF_Global_Form5::hideEvent(event);
}

bool TF_Single_Form5::eventFilter(QObject* objeto, QEvent* evento)
{
    // The widget test makes the cast below valid, as an application filter also sees objects that
    // are not widgets.
    if (evento->type() == QEvent::KeyPress && objeto->isWidgetType()) {
        auto* alvo = static_cast<QWidget*>(objeto);
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        if ((tecla == Qt::Key_Return || tecla == Qt::Key_Enter) && alvo->window() == this)
            return FormKeyPress(alvo);
    }
    return TF_Global_Form5::eventFilter(objeto, evento);
}

// Enter: next field; on a grid the next column, wrapping; in a memo an ordinary line break.
bool TF_Single_Form5::FormKeyPress(QWidget* alvo)
{
    // False lets the key travel on to the memo, which inserts the line break.
    if (qobject_cast<QPlainTextEdit*>(alvo) || qobject_cast<QTextEdit*>(alvo))
        return false;
    QAbstractItemView* grade = qobject_cast<QAbstractItemView*>(alvo);
    if (!grade && alvo->parentWidget())
        grade = qobject_cast<QAbstractItemView*>(alvo->parentWidget()); // the grid's viewport
    if (grade) {
        const QModelIndex atual = grade->currentIndex();
        const int colunas = grade->model() ? grade->model()->columnCount() : 0;
        // With 4 columns, column 3 goes to (3 + 1) % 4 = 0 in the same row.
        if (atual.isValid() && colunas > 0)
            grade->setCurrentIndex(atual.siblingAtColumn((atual.column() + 1) % colunas));
        // Enter is consumed even without a current cell, so the grid does not see it.
        return true;
    }
    focusNextChild();
    return true;
}
