// The base single-record window: Enter moves between fields (also fields added after the window
// was shown), walks a grid's columns, stays a line break in a memo; Esc closes the window.
#include "dialogs/C_Form5.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace
{

// A concrete window over the base form, with two edits, a memo and a grid. The fields are named so
// that the tests can find them and tell which one has the focus.
class Janela : public TF_Single_Form5
{
public:
    Janela()
    {
        // Creation order sets the initial tab order: edtA, edtB, memo, grade.
        for (const char* nome : { "edtA", "edtB" })
            adiciona(new QLineEdit(this), nome);
        memo = adiciona(new QPlainTextEdit(this), "memo");
        grade = adiciona(new QTableView(this), "grade");
        // Two rows by three columns: enough to see the column wrap while the row stays the same.
        auto* modelo = new QStandardItemModel(2, 3, grade);
        grade->setModel(modelo);
    }
    // Names the control, puts it in the form's layout and returns it with its own type. The name
    // matters because foco() reports it and campo() searches by it.
    template <class W> W* adiciona(W* controle, const char* nome)
    {
        controle->setObjectName(QString::fromLatin1(nome));
        conteudo()->addWidget(controle);
        return controle;
    }
    // Gives null when no QLineEdit has that name; it also finds edits nested inside panels.
    QLineEdit* campo(const char* nome) const { return findChild<QLineEdit*>(QString::fromLatin1(nome)); }

    QPlainTextEdit* memo;
    QTableView* grade;
};

class BaseForm : public testing::Test
{
protected:
    void SetUp() override
    {
        janela.show();
        // Keyboard focus needs an active window, so the tests do not start until it is one.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
    }
    // Name of the focused widget, or an empty string when nothing has the focus.
    QString foco() const
    {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }

    Janela janela;
};

TEST_F(BaseForm, EnterMovesToTheNextFieldAlsoForFieldsAddedAfterShowing)
{
    // Added while shown, between the two edits in tab order.
    auto* tardio = janela.adiciona(new QLineEdit(&janela), "edtTardio");
    // Made visible at once, because a hidden field cannot take the focus.
    tardio->show();
    // The two calls link edtA to edtTardio and edtTardio to edtB, placing the late field between
    // the two edits although it was created last.
    QWidget::setTabOrder(janela.campo("edtA"), tardio);
    QWidget::setTabOrder(tardio, janela.campo("edtB"));
    // ... and a field inside a panel added later still.
    auto* painel = janela.adiciona(new QWidget(&janela), "painel");
    // Its parent is the panel and not the window, so handling that covered just the window's
    // direct children would miss it.
    auto* interno = new QLineEdit(painel);
    interno->setObjectName("edtInterno");
    (new QVBoxLayout(painel))->addWidget(interno);
    painel->show();
    QWidget::setTabOrder(janela.campo("edtB"), interno);

    janela.campo("edtA")->setFocus();
    const QStringList esperado = { "edtTardio", "edtB", "edtInterno" };
    for (const QString& proximo : esperado) {
        const QString antes = foco();
        // The key goes to whichever field has the focus now, so each step starts where the
        // previous one ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(foco(), proximo) << "after " << antes.toStdString();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter); // the keypad's Enter too
    // Just leaving the field is checked; which one comes next is left open.
    EXPECT_NE(foco(), "edtInterno");
}

TEST_F(BaseForm, EnterWalksTheGridsColumnsAndIsALineBreakInAMemo)
{
    janela.grade->setFocus();
    janela.grade->setCurrentIndex(janela.grade->model()->index(1, 0));
    // From column 0 of three, Enter gives 1 and 2, wraps to 0 and goes on to 1, staying on row 1
    // throughout.
    for (int esperada : { 1, 2, 0, 1 }) {
        QTest::keyClick(janela.grade, Qt::Key_Return);
        EXPECT_EQ(janela.grade->currentIndex().column(), esperada);
        EXPECT_EQ(janela.grade->currentIndex().row(), 1);
    }
    // The wrap must not move the focus on to another field.
    EXPECT_EQ(foco(), "grade");

    janela.memo->setFocus();
    QTest::keyClicks(janela.memo, "um");
    QTest::keyClick(janela.memo, Qt::Key_Return);
    QTest::keyClicks(janela.memo, "dois");
    EXPECT_EQ(janela.memo->toPlainText(), "um\ndois");
    EXPECT_EQ(foco(), "memo");
}

TEST_F(BaseForm, EscClosesTheWindowFromAnyField)
{
    // The casts give the three controls one common type, which the braced list needs.
    for (QWidget* alvo : { static_cast<QWidget*>(janela.campo("edtB")), static_cast<QWidget*>(janela.memo),
             static_cast<QWidget*>(janela.grade) }) {
        // Shown again on each pass, because the Esc of the previous one closed the window.
        janela.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
        alvo->setFocus();
        QTest::keyClick(alvo, Qt::Key_Escape);
        EXPECT_FALSE(janela.isVisible()) << alvo->objectName().toStdString();
    }
}

} // namespace
