/*
 * Follows the module from loading, through taking over the host's connection, to its teardown. The
 * host leaves parameters as rows in a session table; DBSync consumes them, adopts the connection
 * and creates the module's singletons, and LibExit destroys those. Because this state is global,
 * tests that synchronise also call LibExit, directly or from the fixture. The remaining tests
 * cover the date format, the singleton registry and the replaceable exception handler.
 */
#include "data/U_Datamodule_Library.h"
#include "dialogs/C_PesquisaGlobal.h"
#include "dialogs/C_PesquisaGlobal2.h"
#include "dialogs/C_PesquisaGlobal5.h"
#include "dialogs/C_PesquisaGlobal5Report.h"
#include "module/FabricaJanelaEstacao.h"
#include "module/LerParametrosSessao.h"
#include "module/Modulo.h"
#include "module/SingletonsModulo.h"
#include "module/TratadorExcecao.h"
#include "platform/Application.h"
#include "platform/Format.h"
#include "platform/RecordingUiService.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "tests/support/HostDatabase.h"

#include <QPointer>
#include <gtest/gtest.h>

namespace
{

using testsupport::Backend;

class SessionHandOver : public testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        conn_ = testsupport::openHostDatabase(GetParam());
        // Starts from an empty table, so that the row counts come only from what a test inserts.
        conn_->execute("delete from kavro.kavro_session");
    }
    // Runs before the fixture's members are destroyed, so the module lets go while the connection
    // it was handed still exists.
    void TearDown() override { modulo::LibExit(); }

    // The order value, not the order of insertion, decides the sequence in which parameters are
    // read.
    void row(const QString& name, const QString& value, double order)
    {
        platform::db::ParamValues p;
        p.insert("NAME", { platform::db::ParamType::String, name });
        p.insert("C_VALUE", { platform::db::ParamType::String, value });
        p.insert("N_VALUE", { platform::db::ParamType::Float, order });
        conn_->execute(
            "insert into kavro.kavro_session (name, c_value, n_value) values (:name, :c_value, :n_value)", p);
    }
    // The condition is pasted into the SQL as it stands; the default counts every row.
    int rows(const QString& where = "1 = 1")
    {
        return conn_->execute("select count(*) from kavro.kavro_session where " + where).rows[0][0].toInt();
    }
    void dbSync() { modulo::DBSync(nullptr, conn_.get(), nullptr); }

    std::unique_ptr<platform::db::Connection> conn_;
};

TEST_P(SessionHandOver, RowsAreReadInOrderStrippedAndConsumed)
{
    // Inserted out of sequence on purpose: the order values 1, 2, 3 and 4 give the list expected
    // below.
    row("*BDE*USER NAME", "KAVRO", 3);
    row("*BDE*LANGUAGE", "3", 1);
    row("OUTRO", "fica", 0);
    // The marker is removed wherever it occurs in the name, not just at the start, which leaves
    // "SERVER NAME".
    row("*BDE*SERVER*BDE* NAME*BDE*", "srv", 2);
    row("*BDE*LANGUAGE", "2", 4); // a second line of the same name: the first one wins
    row("X*BDE*Y", "fica", 5); // not a session parameter: it does not start with "*BDE*"

    platform::db::Database db("Sessao_Teste");
    // Registered as "Sessao_Teste" but looked up in lower case below, so the name must match in
    // any case.
    db.setHandle(conn_.get());
    EXPECT_EQ(LerParametrosSessao("sessao_teste"),
        (QStringList { "LANGUAGE=3", "SERVER NAME=srv", "USER NAME=KAVRO", "LANGUAGE=2" }));
    EXPECT_EQ(rows("name like '*BDE*%'"), 0);
    // The two rows left are "OUTRO" and "X*BDE*Y".
    EXPECT_EQ(rows(), 2);
}

TEST_P(SessionHandOver, DBSyncAdoptsTheConnectionAndTakesParametersAndLanguage)
{
    modulo::InicializarModulo();
    row("*BDE*LANGUAGE", "3", 1);
    row("*BDE*DEFAULT COMPANY", "4", 2);
    row("*BDE*LANGUAGE", "2", 3);
    dbSync();
    ASSERT_NE(DataModule_Library, nullptr);
    EXPECT_EQ(DataModule_Library->Database1.handle(), conn_.get());
    EXPECT_EQ(DataModule_Library->Database1.params(),
        (QStringList { "LANGUAGE=3", "DEFAULT COMPANY=4", "LANGUAGE=2" }));
    // The list holds both LANGUAGE=3 and LANGUAGE=2; the first one decides.
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main.activeLanguage(), 3);
    EXPECT_EQ(IdiomaAtivo(), 3);
    EXPECT_EQ(rows(), 0);

    // The module's queries run in the host's session.
    conn_->execute("select set_empresa(6)");
    // The query is given no connection of its own, so reading back the 6 set on the host's
    // connection shows that both use one session.
    platform::db::Query q;
    q.setSql("select get_empresa() EMPRESA");
    q.open();
    EXPECT_EQ(q.fieldByName("EMPRESA").asInteger(), 6);

    // Consumed: a second DBSync without new rows empties the list and falls back to language 1.
    dbSync();
    EXPECT_TRUE(DataModule_Library->Database1.params().isEmpty());
    EXPECT_EQ(IdiomaAtivo(), 1);

    // A language that is not a number also falls back to 1.
    row("*BDE*LANGUAGE", "dois", 1);
    dbSync();
    EXPECT_EQ(IdiomaAtivo(), 1);
}

TEST_P(SessionHandOver, LibExitDestroysTheSingletonsButNotAStationLeftOpen)
{
    modulo::InicializarModulo();
    QPointer<QWidget> station;
    modulo::definirFabricaJanelaEstacao([&] {
        station = new QWidget;
        return station.data();
    });
    dbSync();
    modulo::Ex_F_ProducaoAutomatizada(nullptr, false);
    // The factory captures a local variable by reference, so it must not stay registered after
    // this test.
    modulo::definirFabricaJanelaEstacao({});
    ASSERT_FALSE(station.isNull());
    EXPECT_EQ(modulo::janelaEstacaoAtual(), station.data());
    EXPECT_TRUE(station->isVisible());

    // Only the first four names are compared; further singletons may follow them.
    EXPECT_EQ(TSingletonsModulo::instance().nomes().mid(0, 4),
        (QStringList {
            "F_PesquisaGlobal", "F_PesquisaGlobal2", "F_PesquisaGlobal5", "F_PesquisaGlobal5Report" }));
    // Copies of the guarded pointers, because LibExit also clears the global variables. The copies
    // tell that the objects were destroyed, the globals that they were reset.
    const QList<QPointer<QDialog>> searches
        = { F_PesquisaGlobal, F_PesquisaGlobal2, F_PesquisaGlobal5, F_PesquisaGlobal5Report };
    for (const auto& search : searches)
        EXPECT_FALSE(search.isNull());

    QPointer<TDataModule_Library> dataModule(DataModule_Library);
    modulo::LibExit();
    EXPECT_EQ(DataModule_Library, nullptr);
    for (const auto& search : searches)
        EXPECT_TRUE(search.isNull());
    EXPECT_EQ(F_PesquisaGlobal, nullptr);
    EXPECT_EQ(F_PesquisaGlobal5, nullptr);
    EXPECT_TRUE(dataModule.isNull());
    EXPECT_FALSE(station.isNull());
    // LibExit leaves the open station alone, so the test has to delete it.
    delete station.data();

    // The module can be synchronised again after LibExit.
    dbSync();
    EXPECT_NE(DataModule_Library, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, SessionHandOver, testing::Values(Backend::Sqlite, Backend::Postgres), testsupport::backendName);

TEST(ModuleDBSync, FailsWithoutAHandleOrASessionTable)
{
    modulo::InicializarModulo();
    EXPECT_THROW(modulo::DBSync(nullptr, nullptr, nullptr), std::exception);
    // A plain test connection without the host schema, so the session table is missing.
    auto bare = testsupport::openTestConnection(Backend::Sqlite);
    EXPECT_THROW(modulo::DBSync(nullptr, bare.get(), nullptr), std::exception);
    // Called while the bare connection still exists, in case the failed attempt left the module
    // holding it.
    modulo::LibExit();
}

TEST(ModuleLoad, SetsTheShortDateFormat)
{
    // A different format is set first, so that the check cannot pass on a value that was already
    // there.
    platform::Format::instance().setShortDateFormat("yyyy-mm-dd");
    modulo::InicializarModulo();
    EXPECT_EQ(platform::Format::instance().shortDateFormat(), "dd/mm/yyyy");
    EXPECT_EQ(platform::Format::instance().dateToStr(QDate(2026, 1, 2)), "02/01/2026");
}

TEST(ModuleSingletons, CreatedAndDestroyedInRegistrationOrderReferenceClearedFirst)
{
    // Holds a reference to the pointer variable itself, so the destructor sees its value at the
    // moment of deletion. A variable cleared too late would add "(still referenced)" to the log.
    struct Probe {
        QStringList& log;
        QString name;
        Probe* const& reference; // the module-wide reference that points at this object
        ~Probe() { log << "delete " + name + (reference ? " (still referenced)" : ""); }
    };
    QStringList log;
    Probe* first = nullptr;
    Probe* second = nullptr;
    // A registry of its own, apart from the module's shared instance.
    TSingletonsModulo singletons;
    singletons.registrarReferencia("first", first, [&] {
        log << "new first";
        return new Probe { log, "first", first };
    });
    singletons.registrarReferencia("second", second, [&] {
        log << "new second";
        return new Probe { log, "second", second };
    });
    singletons.criarTodos();
    // The second call must create nothing: each "new" entry appears once in the log.
    singletons.criarTodos();
    ASSERT_NE(first, nullptr);
    singletons.destruirTodos();
    // Destruction follows the order of creation instead of reversing it.
    EXPECT_EQ(log, (QStringList { "new first", "new second", "delete first", "delete second" }));
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
}

TEST(ModuleErrors, EscapingExceptionsReachTheReplaceableHandler)
{
    auto recording = std::make_unique<platform::RecordingUiService>();
    platform::RecordingUiService* ui = recording.get();
    platform::UiService::setInstance(std::move(recording));
    // With no handler set, the exception's text is shown as an error message.
    modulo::tratarExcecao(std::make_exception_ptr(std::runtime_error("Sequence x não existe!")));
    ASSERT_EQ(ui->messages().size(), 1);
    EXPECT_EQ(ui->messages()[0].text, "Sequence x não existe!");
    EXPECT_EQ(ui->messages()[0].icon, platform::MsgIcon::Error);

    QString seen;
    modulo::definirTratadorExcecao([&](std::exception_ptr e) { seen = modulo::mensagemDe(e); });
    modulo::tratarExcecao(std::make_exception_ptr(platform::db::DbError("ORA-00942")));
    EXPECT_EQ(seen, "ORA-00942");
    // Still one message, so the replacement ran instead of the default handler and not in addition
    // to it.
    EXPECT_EQ(ui->messages().size(), 1);
    // An empty function brings the default back, which the "escaped" message below relies on. It
    // also drops the reference to the local variable.
    modulo::definirTratadorExcecao({});

    // DBSync routes the application's escaping exceptions here; LibExit takes them back.
    modulo::instalarTratadorExcecao();
    platform::Application::handleException(std::make_exception_ptr(std::runtime_error("escaped")));
    // Index 1 is the second message; value() gives an empty string if there is none, so a failure
    // is reported without an invalid access.
    EXPECT_EQ(ui->texts().value(1), "escaped");
    modulo::LibExit();
    platform::Application::handleException(std::make_exception_ptr(std::runtime_error("logged only")));
    // The count stays at two, so the exception after LibExit was not shown.
    EXPECT_EQ(ui->messages().size(), 2);
    platform::UiService::setInstance(nullptr);
}

} // namespace
