/*
 * Feeds database errors to the error dialog's Translate and checks what the user gets: a
 * translated message, the list of accounting inconsistencies, or an exception when the lookup
 * itself fails. The ErrorDialog fixture joins a host database to a recording UI service, so
 * messages are read through ui_ and no window blocks the test. ErrorDialogWindow reuses that setup
 * but installs the widget service, and AoMostrar then acts on the real modal windows. SetUp has to
 * run before translate, because that helper works through the global F_Erro.
 */
#include "dialogs/U_Erro.h"
#include "dialogs/U_ProcessarContabilizacaoInconsistencia.h"
#include "platform/RecordingUiService.h"
#include "platform/WidgetUiService.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "tests/support/HostDatabase.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using testsupport::Backend;

namespace
{

// Runs `acao` on the first window of type W shown from now on, from inside its modal loop.
template <class W> class AoMostrar : public QObject
{
public:
    explicit AoMostrar(std::function<void(W*)> acao)
        : acao_(std::move(acao))
    {
        // Installed on the application object, the filter sees events of windows that do not exist
        // yet, so it can be set up before the call that opens one.
        qApp->installEventFilter(this);
    }
    ~AoMostrar() override { qApp->removeEventFilter(this); }
    bool visto = false;

    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* janela = qobject_cast<W*>(o);
        // The flag is set before the action is queued, so a second window of type W shown while
        // this object lives is left alone.
        if (e->type() == QEvent::Show && janela && !visto) {
            visto = true;
            // Queued instead of called here: the Show event comes before the modal loop is
            // running, and the action has to close the window from inside that loop.
            QMetaObject::invokeMethod(
                qApp, [this, janela] { acao_(janela); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void(W*)> acao_;
};

class ErrorDialog : public testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        conn_ = testsupport::openHostDatabase(GetParam(), false);
        database_ = std::make_unique<platform::db::Database>();
        // The database gets a bare pointer and conn_ keeps the ownership, so the connection has to
        // stay alive while database_ uses it.
        database_->setHandle(conn_.get());
        auto recording = std::make_unique<platform::RecordingUiService>();
        // Taken before the move, because afterwards this pointer is the fixture's way to the
        // recorded messages.
        ui_ = recording.get();
        platform::UiService::setInstance(std::move(recording));
        F_Erro = new TF_Erro;
    }
    void TearDown() override
    {
        delete F_Erro;
        F_Erro = nullptr;
        platform::UiService::setInstance(nullptr);
    }

    void translate(const QString& message)
    {
        // make_exception_ptr builds the exception without a throw, and Translate receives it as a
        // catch block would pass it on.
        F_Erro->Translate(nullptr, std::make_exception_ptr(platform::db::DbError(message)));
    }
    int count(const QString& table)
    {
        return conn_->execute("select count(*) from " + table).rows[0][0].toInt();
    }
    // Adds a pending row for the current database user. Both arguments are pasted into the SQL
    // text, so they must not contain a quote. The key is 7 in every row, which leaves documento to
    // tell the rows apart.
    void pendingInconsistency(const QString& documento, const QString& data)
    {
        conn_->execute("insert into kavro_fis.inconsistencia_pendente (usuario, codigo_empresa, data, chave, "
                       "especie, documento, descricao_erro) values (db_user(), 1, '"
            + data + "', 7, 'NF', '" + documento + "', 'Conta contábil não informada')");
    }

    // Members are destroyed in reverse order, so database_ goes before the connection it points
    // to.
    std::unique_ptr<platform::db::Connection> conn_;
    std::unique_ptr<platform::db::Database> database_;
    platform::RecordingUiService* ui_ = nullptr;
};

TEST_P(ErrorDialog, ShowsTheDatabasesUserMessageAndKeepsTheTechnicalOne)
{
    const QString technical = "ERROR: duplicate key value violates unique constraint \"pk_x\"";
    translate(technical);
    ASSERT_EQ(ui_->messages().size(), 1);
    EXPECT_EQ(ui_->messages()[0].text, "Registro já cadastrado.");
    EXPECT_EQ(ui_->messages()[0].caption, "Mensagem");
    EXPECT_EQ(ui_->messages()[0].icon, platform::MsgIcon::Error);
    EXPECT_EQ(F_Erro->sMensagemTecnica, technical);

    // A message the database does not know is shown as raised; the next error overwrites both.
    translate("ORA-01403: no data found");
    // value(1) gives an empty string when there is no second message, so a missing one fails the
    // comparison instead of stopping the run.
    EXPECT_EQ(ui_->texts().value(1), "ORA-01403: no data found");
    EXPECT_EQ(F_Erro->Memo1->toPlainText(), "ORA-01403: no data found");
    EXPECT_EQ(F_Erro->sMensagemTecnica, "ORA-01403: no data found");
}

TEST_P(ErrorDialog, CopiesBothMessagesLineByLine)
{
    // The new translation matches on the fragment XYZ-1, which the message raised below contains.
    // Its chr(10) puts a bare line feed in the text shown.
    conn_->execute("insert into kavro.traducao_erro (id_traducao_erro, trecho, mensagem) "
                   "values (900, 'XYZ-1', 'Primeira linha' || chr(10) || 'Segunda linha')");
    translate("XYZ-1: falhou");
    F_Erro->Copiarinformaestcnicas1Click();
    // The line feed stored in the translation comes out as CR LF, like the other line ends, and a
    // blank line separates the two sections.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
        "****** Mensagem Exibida ******\r\nPrimeira linha\r\nSegunda linha\r\n\r\n"
        "****** Mensagem Técnica ******\r\nXYZ-1: falhou\r\n");
}

TEST_P(ErrorDialog, AccountingErrorListsRecordsAndClearsTheInconsistencies)
{
    // Inserted with the later date first, so a list in insertion order would put NF-2 before NF-1
    // and fail the check below.
    pendingInconsistency("NF-2", "2026-12-15 10:00:00");
    pendingInconsistency("NF-1", "2026-12-14 10:00:00");
    // A marker value: the accounting branch has to leave the technical message of the previous
    // error as it was.
    F_Erro->sMensagemTecnica = "anterior";
    translate("ORA-20000: CTB_ONLINE erro na contabilização");

    ASSERT_EQ(ui_->messages().size(), 1); // the list, not the error
    EXPECT_EQ(ui_->messages()[0].caption, "Inconsistências Contábeis");
    const QString lista = ui_->messages()[0].text;
    EXPECT_LT(lista.indexOf("NF-1"), lista.indexOf("NF-2")) << lista.toStdString(); // ordered by date
    EXPECT_EQ(F_Erro->sMensagemTecnica, "anterior");
    // Both tables are empty after the list was shown, so the same rows are not listed again by the
    // next accounting error.
    EXPECT_EQ(count("kavro_fis.inconsistencia_contabilizacao"), 0);
    EXPECT_EQ(count("kavro_fis.inconsistencia_pendente"), 0);

    // None recorded: nothing is shown at all; "ctb_online" is not the marker.
    translate("CTB_ONLINE sem inconsistências");
    EXPECT_EQ(ui_->messages().size(), 1);
    // The marker is matched with its case, so the lower-case text takes the ordinary path and
    // becomes the second recorded message.
    translate("ctb_online");
    EXPECT_EQ(ui_->texts().value(1), "ctb_online");
}

TEST_P(ErrorDialog, WindowShowsTheListAndCountsItsRows)
{
    pendingInconsistency("NF-9", "2026-12-15 10:00:00");
    // Called directly, because this test opens the list window itself and does not go through
    // translate.
    conn_->execute("select grava_inconsistencia()");
    TF_ProcessarContabilizacaoInconsistencia janela;
    ASSERT_TRUE(janela.reabreInconsistencias());
    EXPECT_EQ(janela.cxGrid1->model()->rowCount(), 1);
    EXPECT_EQ(janela.L_Total->text(), "Total:1");
    EXPECT_TRUE(janela.sPeriodoContabil.contains(" a "));
    EXPECT_TRUE(janela.Relatorio().contains("Conta contábil não informada"));

    // Enter on a grid moves one column right and wraps from the last to the first.
    janela.show();
    auto* grade = janela.cxGrid1;
    const int ultima = grade->model()->columnCount() - 1;
    // Starts one column before the last: the first Enter reaches the last column and the second
    // wraps to column 0.
    grade->setCurrentIndex(grade->model()->index(0, ultima - 1));
    QTest::keyClick(grade, Qt::Key_Return);
    EXPECT_EQ(grade->currentIndex().column(), ultima);
    QTest::keyClick(grade, Qt::Key_Return);
    EXPECT_EQ(grade->currentIndex().column(), 0);
    // No Translate call clears the recorded rows here, so the test deletes them itself.
    conn_->execute("delete from kavro_fis.inconsistencia_contabilizacao");
}

TEST_P(ErrorDialog, ErrorsOfTheDatabaseCallsPropagateAndNothingIsShown)
{
    // A plain test connection without the host schema, so the dialog's own database calls fail for
    // ordinary and accounting errors alike.
    auto bare = testsupport::openTestConnection(Backend::Sqlite);
    database_->setHandle(bare.get());
    EXPECT_THROW(translate("qualquer erro"), std::exception);
    EXPECT_THROW(translate("CTB_ONLINE"), std::exception);
    EXPECT_TRUE(ui_->messages().isEmpty());
    // Put back before bare goes out of scope, or database_ would keep a pointer to a destroyed
    // connection. The checks above are EXPECT and not ASSERT, so a failed one still reaches this
    // line.
    database_->setHandle(conn_.get());
}

INSTANTIATE_TEST_SUITE_P(
    Backends, ErrorDialog, testing::Values(Backend::Sqlite, Backend::Postgres), testsupport::backendName);

class ErrorDialogWindow : public ErrorDialog
{
protected:
    void SetUp() override
    {
        ErrorDialog::SetUp();
        // Replaces the recording service installed by the base SetUp, so translate now blocks in a
        // real modal window until something closes it.
        platform::UiService::setInstance(std::make_unique<platform::WidgetUiService>());
    }
};

TEST_P(ErrorDialogWindow, OkAndTheMenuItemFecharBothCloseTheDialog)
{
    using Fechar = std::function<void(TF_Erro*)>;
    // Three ways out that must end alike: the OK button, the menu action and the Enter key.
    const std::vector<Fechar> fechamentos = { [](TF_Erro* f) { f->SpeedButton1->click(); },
        [](TF_Erro* f) { f->Fechar1->trigger(); }, [](TF_Erro* f) { QTest::keyClick(f, Qt::Key_Return); } };
    for (const Fechar& fecha : fechamentos) {
        QString mostrado;
        // Built anew for each way of closing, since visto stays true after the first window. The
        // captured references stay valid because translate returns only after the dialog has
        // closed.
        AoMostrar<TF_Erro> aoMostrar([&](TF_Erro* f) {
            mostrado = f->Memo1->toPlainText();
            fecha(f);
        });
        translate("violates not-null constraint");
        EXPECT_TRUE(aoMostrar.visto);
        EXPECT_EQ(mostrado, "Campo obrigatório não informado.");
        EXPECT_EQ(F_Erro->result(), QDialog::Accepted);
        EXPECT_FALSE(F_Erro->isVisible());
    }
}

TEST_P(ErrorDialogWindow, AccountingErrorOpensTheListWindowModally)
{
    pendingInconsistency("NF-5", "2026-12-15 10:00:00");
    // Starting at -1 tells a list window that never opened from one that opened with no rows.
    int linhas = -1;
    AoMostrar<TF_ProcessarContabilizacaoInconsistencia> aoMostrar([&](auto* janela) {
        linhas = janela->cxGrid1->model()->rowCount();
        // Ends the modal loop; without this click the translate call below would not return.
        janela->B_Sair->click();
    });
    translate("CTB_ONLINE");
    EXPECT_EQ(linhas, 1);
    EXPECT_FALSE(F_Erro->isVisible());
    EXPECT_EQ(count("kavro_fis.inconsistencia_contabilizacao"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, ErrorDialogWindow, testing::Values(Backend::Sqlite), testsupport::backendName);

} // namespace
