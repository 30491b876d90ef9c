/*
 * Drives three search dialogs through their modal loop and checks what they show and return. A
 * SELECT and a result column go in, the test acts on the open dialog, and the picked value comes
 * back in a QVariant that is null after a cancel. An Open that shows a dialog blocks until it
 * closes, so the tests queue their steps with comDialogo before calling it. Two dialogs take the
 * SELECT as an argument, while the third runs the query it holds, with the word as a parameter.
 * The tests are parameterised by backend, and messages to the user are recorded instead of shown.
 */
#include "dialogs/C_PesquisaGlobal.h"
#include "dialogs/C_PesquisaGlobal2.h"
#include "dialogs/C_PesquisaGlobal5.h"
#include "platform/RecordingUiService.h"
#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace
{

// Ordering by code and by name gives different sequences: by name the codes run 4, 1, 3, 5, 2. The
// doubled apostrophes are SQL for a single one, so the data holds Olho D'agua and Peito D'ouro,
// which exercise quoting in searches.
const QString cortes = "select 1 codigo, 'Alcatra' nome union all select 2, 'Picanha' "
                       "union all select 3, 'Olho D''agua' union all select 4, 'Acém' "
                       "union all select 5, 'Peito D''ouro'";

// Fixture for the dialogs that are given their SELECT in Open, with the helpers that the derived
// fixture uses as well. TearDown undoes SetUp in reverse, so the recording service is dropped
// while the backend is still up.
class Pesquisa : public testsupport::BackendTest
{
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        auto recording = std::make_unique<platform::RecordingUiService>();
        // Taken before the move, because afterwards `recording` no longer gives access to the
        // object.
        ui_ = recording.get();
        platform::UiService::setInstance(std::move(recording));
    }
    void TearDown() override
    {
        platform::UiService::setInstance(nullptr);
        BackendTest::TearDown();
    }

    // Runs `abrir`, which shows `janela` modally, and `acao` once the dialog is up; the dialog is
    // then cancelled unless the action closed it.
    template <class Abrir>
    static auto comDialogo(QDialog& janela, const std::function<void()>& acao, Abrir abrir)
    {
        // Posted before `abrir` runs, because `abrir` does not return while the dialog is up; the
        // dialog's own event loop delivers the call. `janela` is held by reference and must
        // outlive it, while `acao` is copied.
        QMetaObject::invokeMethod(
            qApp,
            [&janela, acao] {
                if (janela.isVisible())
                    acao();
                // Asked again because the action may have accepted or cancelled the dialog.
                // Without the reject, a dialog left open would keep `abrir` from returning.
                if (janela.isVisible())
                    janela.reject();
            },
            Qt::QueuedConnection);
        return abrir();
    }
    // Reads the displayed text from the model, not the view, so `c` counts hidden columns too:
    // with a leading rowid, column 2 is the name.
    static QStringList coluna(const QTableView* grade, int c)
    {
        QStringList valores;
        for (int r = 0; r < grade->model()->rowCount(); ++r)
            valores << grade->model()->index(r, c).data().toString();
        return valores;
    }
    // Searches the field currently selected in ComboBox1. The click handler is called directly, so
    // the search does not depend on whether the button is enabled.
    static void busca(TF_PesquisaCampo& f, const QString& operador, const QString& palavra)
    {
        f.ComboBox2->setCurrentText(operador);
        f.Word_Search->setText(palavra);
        f.B_LocalizaClick();
    }

    // Not owned; usable from SetUp until TearDown replaces the instance.
    platform::RecordingUiService* ui_ = nullptr;
};

TEST_P(Pesquisa, Global5OrdersHidesRowidAndAcceptsASingleRow)
{
    TF_PesquisaGlobal5 f;
    // The rowid is ten times the code, so returning the wrong column would show: for Picanha it
    // would give 20 instead of 2.
    const QString sql = "select codigo * 10 rowid, codigo, nome from (" + cortes + ") c";
    // A marker that Open must overwrite; left in place, it would convert to 0 in the final check.
    QVariant resultado = "antes";
    const bool ok = comDialogo(
        f,
        [&] {
            EXPECT_EQ(coluna(f.DBGrid1, 2),
                (QStringList { "Acém", "Alcatra", "Olho D'agua", "Peito D'ouro", "Picanha" }));
            EXPECT_TRUE(f.DBGrid1->isColumnHidden(0));
            EXPECT_EQ(f.ComboBox1->findText("ROWID"), -1);
            EXPECT_EQ(f.ComboBox1->currentText(), "CODIGO"); // the default field is out of range
            EXPECT_EQ(f.ComboBox2->currentText(), "Contendo");
            EXPECT_EQ(f.ComboBox2->itemText(0), "Iniciado");
            EXPECT_EQ(f.B_Localiza->text(), "&Localizar");
            EXPECT_EQ(f.focusWidget(), f.Word_Search);

            // Emitting the signal stands in for a click on the title, with no need for mouse
            // positions.
            emit f.DBGrid1->horizontalHeader()->sectionClicked(1);
            EXPECT_EQ(coluna(f.DBGrid1, 1), (QStringList { "1", "2", "3", "4", "5" }));
            // Quoting the field to order by changes no name on show.
            EXPECT_EQ(f.DBGrid1->model()->headerData(1, Qt::Horizontal).toString(), "CODIGO");
            f.ComboBox1->setCurrentText("NOME");
            // The lower-case d and the apostrophe must both match the stored D', so the search
            // ignores case and copes with a quote inside the word.
            busca(f, "Contendo", "d'");
            EXPECT_EQ(coluna(f.DBGrid1, 1), (QStringList { "3", "5" })); // the order outlives a search
            EXPECT_TRUE(f.isVisible());
            busca(f, "Iniciado", "pic"); // one row: taken at once
            // The result column counts from one and includes the hidden rowid, so 2 means codigo.
            // The last argument, 7, lies beyond the three columns, which is why the field list
            // starts at CODIGO.
            EXPECT_FALSE(f.isVisible());
        },
        [&] { return f.Open(sql, 2, resultado, "  nome ", pgWordSearch, 3, 7); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(resultado.toInt(), 2);
}

TEST_P(Pesquisa, Global2KeepsASingleRowOpenAndTakesItWithEnterOnTheGrid)
{
    TF_PesquisaGlobal2 f;
    QVariant resultado;
    const bool ok = comDialogo(
        f,
        [&] {
            EXPECT_EQ(f.ComboBox2->currentText(), "Contendo");
            EXPECT_EQ(f.ComboBox2->itemText(1), "Iniciado");
            EXPECT_EQ(f.B_Localiza->text(), "&Pesquisar");
            EXPECT_EQ(f.ComboBox1->currentText(), "NOME");
            EXPECT_FALSE(f.B_Localiza->isEnabled()); // no word yet

            emit f.DBGrid1->horizontalHeader()->sectionClicked(1);
            EXPECT_EQ(coluna(f.DBGrid1, 1).value(0), "Acém");
            f.RB_Identico->setChecked(true);
            // The word occurs in Picanha letter for letter, so the match holds under the exact
            // mode chosen just before. Setting the word is also what enables the button checked
            // next.
            busca(f, "Contendo", "canha");
            EXPECT_TRUE(f.B_Localiza->isEnabled());
            EXPECT_EQ(coluna(f.DBGrid1, 1), QStringList { "Picanha" });
            EXPECT_TRUE(f.isVisible());
            // In this dialog a single match waits for the user; Enter on the grid accepts it and
            // Open returns its second column, the name.
            QTest::keyClick(f.DBGrid1, Qt::Key_Return);
        },
        [&] {
            return f.Open("select codigo, nome from (" + cortes + ") c", 2, resultado, pgWordSearch, 1, 2);
        });
    EXPECT_TRUE(ok);
    EXPECT_EQ(resultado.toString(), "Picanha");
}

// A date typed as the grid shows it finds the rows of that date, compared as a date on both
// backends; a day alone covers the whole day.
TEST_P(Pesquisa, ADateTypedAsShownMatchesTheDateColumn)
{
    // Clears what an interrupted run may have left, since the create would fail on an existing
    // table.
    dropTable("pesquisa_datas");
    exec("create table pesquisa_datas (codigo numeric, data timestamp)");
    // Rows 1 and 2 share a day, one at midnight and one in the afternoon; row 3 is the very start
    // of the next day, and row 4 is earlier and has seconds. They sit on the edges of a whole-day
    // comparison.
    const std::pair<int, QDateTime> linhas[] = { { 1, QDateTime(QDate(2026, 1, 31), QTime(0, 0)) },
        { 2, QDateTime(QDate(2026, 1, 31), QTime(14, 30)) }, { 3, QDateTime(QDate(2026, 2, 1), QTime(0, 0)) },
        { 4, QDateTime(QDate(2025, 12, 15), QTime(8, 0, 5)) } };
    for (const auto& [codigo, data] : linhas)
        exec("insert into pesquisa_datas (codigo, data) values (:codigo, :data)",
            { { "CODIGO", { platform::db::ParamType::Float, codigo } },
                { "DATA", { platform::db::ParamType::DateTime, data } } });

    struct Caso {
        QString operador, palavra;
        QStringList codigos;
    };
    // A day alone stands for all its hours, so > 31/01/2026 skips row 2 at 14:30 and gives only
    // row 3. With 00:00:00 typed it is a moment, and row 2 is then later. The partial operators
    // work on the text shown: /01/2026 finds rows 1 and 2, but not row 3, shown as 01/02/2026.
    const std::vector<Caso> casos = {
        { "=", "31/01/2026", { "1", "2" } },
        { "=", " 31/1/2026 ", { "1", "2" } },
        { "<>", "31/01/2026", { "3", "4" } },
        { ">", "31/01/2026", { "3" } },
        { ">=", "31/01/2026", { "1", "2", "3" } },
        { "<", "31/01/2026", { "4" } },
        { "<=", "31/01/2026", { "1", "2", "4" } },
        { "=", "31/01/2026 14:30", { "2" } },
        { ">", "31/01/2026 00:00:00", { "2", "3" } },
        { "Contendo", "/01/2026", { "1", "2" } },
        { "Iniciado", "15/12/2025 08:00:05", { "4" } },
        { "Finalizado", "14:30:00", { "2" } },
        { "=", "2026-02-01", {} }, // not a date as shown: compared with the text shown, which it is not
        { "=", "01/02/2026", { "3" } },
    };
    // This dialog stays open on a single match, which the loop needs: several cases leave one row,
    // and Global5 would accept it and close.
    TF_PesquisaGlobal2 f;
    QVariant resultado;
    comDialogo(
        f,
        [&] {
            f.ComboBox1->setCurrentText("DATA");
            for (const Caso& c : casos) {
                // Each search replaces the one before, so the cases do not narrow each other. The
                // SELECT's own order by codigo keeps the expected lists in sequence.
                busca(f, c.operador, c.palavra);
                EXPECT_EQ(coluna(f.DBGrid1, 0), c.codigos)
                    << c.operador.toStdString() << " " << c.palavra.toStdString();
            }
        },
        [&] {
            return f.Open(
                "select codigo, data from pesquisa_datas order by codigo", 1, resultado, pgWordSearch, 1, 2);
        });
    dropTable("pesquisa_datas");
}

TEST_P(Pesquisa, SingleStyleHidesTheSearchAndCancelGivesNull)
{
    TF_PesquisaGlobal5 f5;
    TF_PesquisaGlobal2 f2;
    const QString sql = "select codigo, nome from (" + cortes + ") c";
    QVariant resultado = "antes";
    // Takes the common base type, so one check serves both dialogs. It ends with the dialog's own
    // cancel button, leaving comDialogo nothing to reject.
    const auto confereSemPesquisa = [](TF_PesquisaCampo& f) {
        EXPECT_FALSE(f.PanelPesquisa->isVisible());
        EXPECT_FALSE(f.A_Localiza->isEnabled());
        EXPECT_EQ(f.focusWidget(), f.DBGrid1);
        EXPECT_EQ(f.DBGrid1->model()->rowCount(), 5);
        f.B_Cancela->click();
    };
    EXPECT_FALSE(comDialogo(
        f5, [&] { confereSemPesquisa(f5); }, [&] { return f5.Open(sql, 1, resultado, {}, pgSingle); }));
    EXPECT_TRUE(resultado.isNull());
    // Set again because the first cancel left a null, which would satisfy the second check even if
    // f2 never touched the result.
    resultado = "antes";
    EXPECT_FALSE(comDialogo(
        f2, [&] { confereSemPesquisa(f2); }, [&] { return f2.Open(sql, 1, resultado, pgSingle); }));
    EXPECT_TRUE(resultado.isNull());

    // A SELECT that fails is the caller's error; the dialog stays usable.
    EXPECT_THROW(f2.Open("select * from tabela_que_nao_existe", 1, resultado), std::exception);
    EXPECT_FALSE(f2.isVisible());
    // The same object is opened again after the failure. Accepting without a search takes the
    // first row, and column 2 gives its name.
    EXPECT_TRUE(comDialogo(
        f2, [&] { f2.B_OK->click(); }, [&] { return f2.Open(sql, 2, resultado); }));
    EXPECT_EQ(resultado.toString(), "Alcatra");
}

// Fixture for the dialog that owns its query: a test puts the SELECT into `f_.Query` and Open
// receives only the result variable.
class PesquisaGlobal : public Pesquisa
{
protected:
    // The caller's SELECT with the word as a parameter.
    static QString comPalavra(const QString& resto = {})
    {
        // The name is compared in upper case, so the parameter must arrive in upper case with its
        // wildcards: a search for d' anywhere needs %D'%. `resto` is appended as it is, so it must
        // bring its own leading space.
        return "select codigo, nome from (" + cortes + ") c where upper(nome) like :WordSearch" + resto;
    }
    // Joins the query's lines, so the statement can be compared with the string that was set.
    QString texto() const { return f_.Query.sql().join('\n'); }

    TF_PesquisaGlobal f_;
};

TEST_P(PesquisaGlobal, TheWordIsTheParameterAndTheWholeRowIsKept)
{
    f_.Query.setSql(comPalavra(" order by codigo"));
    f_.ResultField = 2;
    // A leftover word that Open has to clear before its first query; otherwise the grid would not
    // start with all five rows.
    f_.Word_Search->setText("sobra de antes");
    QVariant resultado;
    const bool ok = comDialogo(
        f_,
        [&] {
            EXPECT_TRUE(f_.Word_Search->text().isEmpty());
            EXPECT_EQ(f_.DBGrid1->model()->rowCount(), 5); // the empty word matches every row
            EXPECT_EQ(f_.focusWidget(), f_.Word_Search);
            struct Caso {
                QRadioButton* modo;
                QString palavra;
                QStringList esperado;
            };
            // The padded " pi " must be trimmed to match the start of Picanha, and the single A
            // must match only at the end, which leaves out Acém. The last word carries SQL quotes
            // but travels as a parameter value, so it is just text that no name contains.
            const std::vector<Caso> casos = {
                { f_.RB_IniciadoPor, " pi ", { "Picanha" } },
                { f_.RB_Conteudo, "d'", { "Olho D'agua", "Peito D'ouro" } },
                { f_.RB_FinalizadoPor, "A", { "Alcatra", "Picanha", "Olho D'agua" } },
                { f_.RB_Conteudo, "' or ''='", {} }, // searched literally
            };
            for (const Caso& c : casos) {
                c.modo->setChecked(true);
                f_.Word_Search->setText(c.palavra);
                f_.B_LocalizaClick();
                EXPECT_EQ(coluna(f_.DBGrid1, 1), c.esperado) << c.palavra.toStdString();
            }
            f_.RB_IniciadoPor->setChecked(true);
            f_.Word_Search->setText("pei");
            QTest::keyClick(f_.Word_Search, Qt::Key_Return);
            EXPECT_TRUE(f_.isVisible()); // no automatic OK
            f_.B_OK->click();
        },
        [&] { return f_.Open(resultado); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(resultado.toString(), "Peito D'ouro");
    // GetResults counts columns from one and reads the accepted row: 1 is the code of Peito
    // D'ouro, and 3 is past the two columns, so it is null.
    EXPECT_EQ(f_.GetResults(1).toInt(), 5);
    EXPECT_TRUE(f_.GetResults(3).isNull());

    // Without the word search, Open does not reset the parameter, so the earlier "pei" still
    // filters the rows. The cancel then clears both the result and the kept row.
    f_.WordSearch = false;
    EXPECT_FALSE(comDialogo(
        f_,
        [&] {
            EXPECT_FALSE(f_.PanelPesquisa->isVisible());
            EXPECT_EQ(coluna(f_.DBGrid1, 1), QStringList { "Peito D'ouro" }); // the parameter as it was left
        },
        [&] { return f_.Open(resultado); }));
    EXPECT_TRUE(resultado.isNull());
    EXPECT_TRUE(f_.GetResults(1).isNull());
}

TEST_P(PesquisaGlobal, TitleClicksToggleTheOrderAndKeepTheWord)
{
    f_.Query.setSql(comPalavra());
    // No dialog is opened here, so the parameter is filled by hand before the query runs.
    f_.Query.paramByName("WordSearch").setAsString("%D'%");
    f_.Query.open();
    // Names are read from the opened result, so the expected text follows whatever letter case the
    // backend reports.
    const QString nome = "\"" + f_.Query.result().columns.at(1).name + "\"";
    const QString codigo = "\"" + f_.Query.result().columns.at(0).name + "\"";

    // Clicks on one title go ASC, DESC, ASC, and a click on another title starts at ASC. Each
    // click replaces the previous clause instead of adding one, and the two matching rows show
    // that the parameter survives the change of text.
    f_.ordenaPor(1);
    EXPECT_EQ(texto(), comPalavra(" order by " + nome + " ASC /* ORDER ASC */"));
    EXPECT_EQ(coluna(f_.DBGrid1, 1), (QStringList { "Olho D'agua", "Peito D'ouro" }));
    f_.ordenaPor(1);
    EXPECT_EQ(texto(), comPalavra(" order by " + nome + " DESC /* ORDER DESC */"));
    EXPECT_EQ(coluna(f_.DBGrid1, 1), (QStringList { "Peito D'ouro", "Olho D'agua" }));
    f_.ordenaPor(1);
    EXPECT_TRUE(texto().endsWith(nome + " ASC /* ORDER ASC */"));
    f_.ordenaPor(0);
    EXPECT_EQ(texto(), comPalavra(" order by " + codigo + " ASC /* ORDER ASC */"));

    // The caller's own order by exactly that field: the click leaves no order clause.
    f_.Query.setSql(comPalavra(" ORDER BY " + codigo));
    f_.Query.open();
    f_.ordenaPor(0);
    EXPECT_EQ(texto(), comPalavra());
    EXPECT_TRUE(ui_->texts().isEmpty());
}

TEST_P(PesquisaGlobal, AFailingOrderRestoresTheOldText)
{
    // The first "order by" after the WHERE is the subquery's: cutting there breaks the statement.
    const QString sql = "select codigo, nome from (" + cortes + ") c where codigo in (select codigo from ("
        + cortes + ") s order by codigo limit 3)";
    f_.Query.setSql(sql);
    f_.Query.open();
    // The cut leaves the subquery's parenthesis open, so the reordered statement fails. The old
    // text must come back and the query must be open again, with the three rows that limit 3 lets
    // through.
    f_.ordenaPor(1);
    EXPECT_EQ(ui_->texts(), QStringList { "Erro no filtro!" });
    EXPECT_EQ(ui_->messages().value(0).icon, platform::MsgIcon::Error);
    EXPECT_EQ(texto(), sql);
    EXPECT_TRUE(f_.Query.active());
    EXPECT_EQ(f_.DBGrid1->model()->rowCount(), 3);
}

// Parameterised tests are bound to their fixture class, so the derived fixture needs its own
// instantiation besides this one.
INSTANTIATE_BACKENDS(Pesquisa);
INSTANTIATE_BACKENDS(PesquisaGlobal);

} // namespace
