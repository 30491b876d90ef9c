/*
 * Runs the search dialog against a small inline table and checks what it lists and what Open
 * returns. A test fills parametrosPesquisa, and abre opens the dialog modally and runs the test's
 * steps from inside that loop once the first search is done. A search that leaves one row closes
 * the dialog by itself as OK, so steps after a search may find it already closed. The request is
 * reset after each Open, whether it ends in OK, cancel or failure, so it has to be filled in again
 * before the next one.
 */
#include "dialogs/C_PesquisaGlobal5Report.h"
#include "platform/RecordingUiService.h"
#include "platform/db/Database.h"
#include "tests/support/HostDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using testsupport::Backend;

namespace
{

// Five rows as an inline query, so no table is needed. Olho D'agua is the one inactive row, and
// two names contain an apostrophe to test quoting.
const QString cortes = "select 1 codigo, 'Alcatra' nome, 1 ativo union all select 2, 'Picanha', 1 "
                       "union all select 3, 'Olho D''agua', 0 union all select 4, 'Acém', 1 "
                       "union all select 5, 'Peito D''ouro', 1";

class Pesquisa5Report : public testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        conn_ = testsupport::openTestConnection(GetParam());
        database_ = std::make_unique<platform::db::Database>();
        database_->setHandle(conn_.get());
        auto recording = std::make_unique<platform::RecordingUiService>();
        ui_ = recording.get();
        platform::UiService::setInstance(std::move(recording));
    }
    void TearDown() override { platform::UiService::setInstance(nullptr); }

    // Opens the dialog and runs `acao` once its first search has run; the dialog is then cancelled
    // unless the action closed it.
    std::optional<QStringList> abre(const std::function<void()>& acao)
    {
        // Skips the steps when the first search already closed the dialog, and rejects one that is
        // still open, since Open would otherwise never return.
        const auto depoisDaPrimeiraBusca = [this, acao] {
            if (f_.isVisible())
                acao();
            if (f_.isVisible())
                f_.reject();
        };
        // Queued again from inside the modal loop, so that it runs after the search that showing queued.
        QMetaObject::invokeMethod(
            qApp,
            [depoisDaPrimeiraBusca] {
                // The outer call runs in the modal loop and queues the real work behind what is
                // already waiting there, the first search included.
                QMetaObject::invokeMethod(qApp, depoisDaPrimeiraBusca, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        // Blocks until the dialog closes. No value means cancelled or failed, which is different
        // from an empty list.
        return f_.Open();
    }
    int linhas() const { return f_.cxGrid1->model()->rowCount(); }
    // Reads column 1, so a query used with this helper must have nome as its second column.
    QStringList nomes() const
    {
        QStringList n;
        for (int r = 0; r < linhas(); ++r)
            n << f_.cxGrid1->model()->index(r, 1).data().toString();
        return n;
    }
    // Sets the operator, the case option and the word, then runs the search. Without a button
    // given, it uses RB_Maiusculas, so the case option never carries over from an earlier call.
    void busca(const QString& operador, const QString& palavra, QRadioButton* caixa = nullptr)
    {
        f_.ComboBox2->setCurrentText(operador);
        (caixa ? caixa : f_.RB_Maiusculas)->setChecked(true);
        f_.Word_Search->setText(palavra);
        f_.B_LocalizaClick();
    }

    std::unique_ptr<platform::db::Connection> conn_;
    std::unique_ptr<platform::db::Database> database_;
    platform::RecordingUiService* ui_ = nullptr;
    // One dialog serves every Open of a test, so state left behind by one run would show in the
    // next. Declared last, it is destroyed before the database.
    TF_PesquisaGlobal5Report f_;
};

TEST_P(Pesquisa5Report, SearchesTheChosenFieldWithTheWordBound)
{
    f_.parametrosPesquisa.Sql = "select codigo, nome from (" + cortes + ") c";
    // Field numbers count from 1, so 2 is NOME, the field selected below.
    f_.parametrosPesquisa.DefaultField = 2;
    const auto lista = abre([&] {
        EXPECT_EQ(linhas(), 5); // the first search, "Contendo" an empty word, finds every row
        EXPECT_EQ(f_.ComboBox1->currentText(), "NOME");
        EXPECT_FALSE(f_.CB_Ativos->isVisible()); // "ativo" is in the text but not a field
        EXPECT_EQ(f_.ComboBox2->currentText(), "Contendo");
        struct Caso {
            QString operador, palavra;
            QRadioButton* caixa;
            QStringList esperado;
        };
        // RB_Maiusculas and RB_Minusculas ignore case, so "a" finds Alcatra; RB_Identico does not,
        // so the same "a" finds nothing. With ">=", "p" is compared as "P", which both PICANHA and
        // PEITO follow and OLHO does not. The spaces around "  picanha " are trimmed.
        const std::vector<Caso> casos = {
            { "Iniciado", "a", f_.RB_Maiusculas, { "Alcatra", "Acém" } },
            { "Contendo", "D'", f_.RB_Minusculas, { "Olho D'agua", "Peito D'ouro" } },
            { "Iniciado", "a", f_.RB_Identico, {} },
            { "Iniciado", "A", f_.RB_Identico, { "Alcatra", "Acém" } },
            { ">=", "p", f_.RB_Maiusculas, { "Picanha", "Peito D'ouro" } },
            { "<>", "  picanha ", f_.RB_Minusculas, { "Alcatra", "Olho D'agua", "Acém", "Peito D'ouro" } },
            { "Contendo", "z' or '1'='1", f_.RB_Maiusculas, {} }, // searched literally
        };
        for (const Caso& c : casos) {
            busca(c.operador, c.palavra, c.caixa);
            EXPECT_EQ(nomes(), c.esperado) << c.operador.toStdString() << " " << c.palavra.toStdString();
            // A search that unexpectedly left one row would have closed the dialog, and the
            // remaining cases could not run.
            if (!f_.isVisible())
                return;
        }
        f_.ComboBox1->setCurrentText("CODIGO");
        // As text, "1" and "2" come before "3"; with single digits this agrees with the numeric
        // order.
        busca("<", "3");
        EXPECT_EQ(nomes(), (QStringList { "Alcatra", "Picanha" })); // a number is compared as its text
        EXPECT_TRUE(f_.isVisible());
        f_.ComboBox1->setCurrentText("NOME");
        // Picanha alone ends in "nha", so the search closes the dialog and its code becomes the
        // result.
        busca("Finalizado", "nha");
        EXPECT_EQ(linhas(), 1); // ends the dialog as OK
    });
    ASSERT_TRUE(lista.has_value());
    EXPECT_EQ(*lista, QStringList { "2" });
    EXPECT_TRUE(f_.parametrosPesquisa.Sql.isEmpty()); // the request is reset
    EXPECT_EQ(f_.parametrosPesquisa.DefaultField, 2);
}

TEST_P(Pesquisa5Report, AnAtivoFieldSwitchesTheActiveFilterOn)
{
    f_.parametrosPesquisa.Sql = "select codigo, nome, ativo from (" + cortes + ") c";
    abre([&] {
        EXPECT_TRUE(f_.CB_Ativos->isVisible());
        // The active filter is on from the start and drops Olho D'agua from the five rows.
        EXPECT_EQ(linhas(), 4); // only the active rows at first
        EXPECT_EQ(f_.ComboBox1->findText("ATIVO"), -1); // the flag cannot be searched
        EXPECT_TRUE(f_.cxGrid1->isColumnHidden(2));

        f_.CB_Ativos->setChecked(false);
        // Just inactive rows are asked for now, and there is one of them.
        f_.CB_Inativos->setChecked(true);
        f_.B_LocalizaClick(); // the one inactive row closes the dialog
    });
    EXPECT_FALSE(f_.isVisible());

    f_.parametrosPesquisa.Sql = "select codigo, nome, ativo from (" + cortes + ") c";
    abre([&] {
        // The first run ended with Inativos checked. The message below appears after clearing
        // Ativos alone, so opening the dialog has set both boxes back.
        f_.CB_Ativos->setChecked(false);
        f_.B_LocalizaClick();
        EXPECT_EQ(ui_->texts(), QStringList { "Informe uma das situações, \"Ativo\" ou \"Inativo\" !" });
        EXPECT_EQ(ui_->messages().value(0).icon, platform::MsgIcon::Information);
        // The grid still holds the rows of the first search, because the refused request did not
        // touch it.
        EXPECT_EQ(linhas(), 4); // no search
        f_.CB_Ativos->setChecked(true);
        f_.CB_Inativos->setChecked(true);
        f_.B_LocalizaClick();
        EXPECT_EQ(linhas(), 5);
    });
}

TEST_P(Pesquisa5Report, MultipleSelectionReturnsTheMarkedRows)
{
    const QString sql = "select 0 sel, nome, codigo from (" + cortes + ") c";
    f_.parametrosPesquisa.Sql = sql;
    // Treats the first column, sel, as the mark of each row: it gets a check box and an empty
    // header and cannot be searched.
    f_.parametrosPesquisa.utilizaMultiplasSelecao = true;
    f_.parametrosPesquisa.ResultField = 2; // CODIGO: "SEL" is not counted
    f_.parametrosPesquisa.DefaultField = 1;
    auto lista = abre([&] {
        EXPECT_TRUE(f_.B_SelecionarTodos->isVisible());
        EXPECT_EQ(f_.ComboBox1->findText("SEL"), -1);
        EXPECT_EQ(f_.cxGrid1->model()->headerData(0, Qt::Horizontal).toString(), "");
        f_.B_SelecionarTodos->click();
        // All five rows are marked, then Picanha at index 1 is cleared; inverting leaves it as the
        // one marked row. Marking index 4, Peito D'ouro, adds code 5, so the result is "2" and
        // "5".
        f_.cxGrid1->model()->setData(f_.cxGrid1->model()->index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
        f_.B_InverterSelecao->click(); // only row 2 marked now
        f_.cxGrid1->model()->setData(f_.cxGrid1->model()->index(4, 0), Qt::Checked, Qt::CheckStateRole);
        f_.B_OK->click();
    });
    ASSERT_TRUE(lista.has_value());
    EXPECT_EQ(*lista, (QStringList { "2", "5" }));

    // One row only: it is the result although it is not marked.
    f_.parametrosPesquisa.Sql = sql;
    // Set again because the first Open reset the request.
    f_.parametrosPesquisa.utilizaMultiplasSelecao = true;
    f_.parametrosPesquisa.ResultField = 2;
    lista = abre([&] {
        f_.ComboBox1->setCurrentText("NOME");
        f_.ComboBox2->setCurrentText("Iniciado");
        f_.Word_Search->setText("pic");
        // Enter in the word field starts the search; "pic" matches just Picanha, so the dialog
        // closes as OK.
        QTest::keyClick(f_.Word_Search, Qt::Key_Return);
    });
    ASSERT_TRUE(lista.has_value());
    EXPECT_EQ(*lista, QStringList { "2" });
}

TEST_P(Pesquisa5Report, GridCommandsF3DoubleClickAndRowColours)
{
    const QString sql = "select 0 sel, nome, codigo, ativo from (" + cortes + ") c";
    f_.parametrosPesquisa.Sql = sql;
    f_.parametrosPesquisa.utilizaMultiplasSelecao = true;
    f_.parametrosPesquisa.ResultField = 2;
    f_.parametrosPesquisa.DefaultField = 1;
    auto lista = abre([&] {
        auto* modelo = f_.cxGrid1->model();
        // Both situations: inactive rows in red, the others in black.
        f_.CB_Inativos->setChecked(true);
        // Two names contain an "o" in either case, one inactive and one active, which gives one
        // row for each colour.
        f_.Word_Search->setText("o");
        QTest::keyClick(&f_, Qt::Key_F3); // the form's search command
        ASSERT_EQ(nomes(), (QStringList { "Olho D'agua", "Peito D'ouro" }));
        const auto cor
            = [&](int linha) { return modelo->index(linha, 1).data(Qt::ForegroundRole).value<QColor>(); };
        EXPECT_EQ(cor(0), QColor(Qt::red));
        EXPECT_EQ(cor(1), QColor(Qt::black));

        // Leaves Alcatra, Picanha, Olho D'agua and Acém at rows 0 to 3, the positions used below.
        f_.Word_Search->setText("a");
        QTest::keyClick(&f_, Qt::Key_F3);
        ASSERT_EQ(linhas(), 4);
        // Marks every row first, so that the unmarking has something to undo.
        f_.B_SelecionarTodos->click();
        f_.B_DesmarcarTodos->click();
        for (int r = 0; r < linhas(); ++r)
            EXPECT_EQ(modelo->index(r, 0).data(Qt::CheckStateRole), Qt::Unchecked) << r;
        modelo->setData(modelo->index(0, 0), Qt::Checked, Qt::CheckStateRole);
        // A double click marks its row and presses OK.
        f_.cxGrid1->scrollTo(modelo->index(2, 1));
        const QRect celula = f_.cxGrid1->visualRect(modelo->index(2, 1));
        // A plain click comes first because Qt's item views take a double click as one only on the
        // cell that was pressed before.
        QTest::mouseClick(f_.cxGrid1->viewport(), Qt::LeftButton, {}, celula.center());
        QTest::mouseDClick(f_.cxGrid1->viewport(), Qt::LeftButton, {}, celula.center());
    });
    ASSERT_TRUE(lista.has_value());
    EXPECT_EQ(*lista, (QStringList { "1", "3" })); // Alcatra marked by hand, Olho D'agua by the double click

    // "Desmarcar Todos" leaves nothing to return when several rows are shown.
    f_.parametrosPesquisa.Sql = sql;
    f_.parametrosPesquisa.utilizaMultiplasSelecao = true;
    f_.parametrosPesquisa.ResultField = 2;
    lista = abre([&] {
        f_.B_SelecionarTodos->click();
        f_.B_DesmarcarTodos->click();
        f_.B_OK->click();
    });
    ASSERT_TRUE(lista.has_value());
    // With several rows listed and none marked, OK gives an empty list and not a missing one, so
    // it can be told from a cancel.
    EXPECT_TRUE(lista->isEmpty());
}

TEST_P(Pesquisa5Report, CancelAndFailureGiveNothingAndResetTheRequest)
{
    f_.parametrosPesquisa.Sql = "select codigo, nome from (" + cortes + ") c";
    f_.parametrosPesquisa.utilizaMultiplasSelecao = true;
    // Cancelling gives no value even though rows were listed, and the multiple selection flag goes
    // back to off.
    EXPECT_FALSE(abre([&] { f_.B_Cancela->click(); }).has_value());
    EXPECT_FALSE(f_.parametrosPesquisa.utilizaMultiplasSelecao);

    f_.parametrosPesquisa.Sql = "select * from tabela_que_nao_existe";
    // Set away from its default of 3, so that the reset shows.
    f_.parametrosPesquisa.DefaultOperator = 1;
    // The SELECT fails and Open returns by itself, so no steps inside the dialog are needed.
    EXPECT_FALSE(f_.Open().has_value());
    EXPECT_TRUE(f_.parametrosPesquisa.Sql.isEmpty());
    EXPECT_EQ(f_.parametrosPesquisa.DefaultOperator, 3);

    // A result field that is no field of the SELECT fails on OK like any other failure.
    const std::pair<QVariant, bool> foraDoResultado[] = { { 0, false }, { "x", false }, { 3, false },
        { 1.5, false }, { -1, false }, { 0, true }, { 3, true }, { QVariant(), true } };
    for (const auto& [campo, multipla] : foraDoResultado) {
        f_.parametrosPesquisa.Sql = multipla ? "select 0 sel, codigo, nome from (" + cortes + ") c"
                                             : "select codigo, nome from (" + cortes + ") c";
        f_.parametrosPesquisa.utilizaMultiplasSelecao = multipla;
        f_.parametrosPesquisa.ResultField = campo;
        // The search itself works here; the failure comes when OK reads the result field.
        EXPECT_FALSE(abre([&] { f_.B_OK->click(); }).has_value())
            << campo.toString().toStdString() << multipla;
        EXPECT_TRUE(f_.parametrosPesquisa.Sql.isEmpty());
        // Back to the default, the first field, which shows that a failure on OK resets the
        // request as well.
        EXPECT_EQ(f_.parametrosPesquisa.ResultField, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Backends, Pesquisa5Report, testing::Values(Backend::Sqlite, Backend::Postgres), testsupport::backendName);

} // namespace
