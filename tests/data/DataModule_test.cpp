/*
 * Checks the data module's connection parameters, its language choice, its grid text file and what
 * Database1 does when it opens a connection itself. The plain tests work on objects in memory and
 * a temporary file. The parameterized ones run per backend: SetUp installs the schema into a new
 * database, then openWith points the module at it and opens it. Settings are shared by the whole
 * process, so they are written before the module is used and removed afterwards.
 */
#include "data/U_Datamodule_Library.h"
#include "platform/Settings.h"
#include "platform/db/DbError.h"
#include "schema/SchemaInstaller.h"
#include "tests/support/HostDatabase.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

using testsupport::Backend;

// Without a row this gives an invalid QVariant, which converts to 0, so an empty result fails the
// comparisons with 5, 8 or 1 instead of crashing.
QVariant scalar(platform::db::Connection& conn, const QString& sql)
{
    const platform::db::ResultSet r = conn.execute(sql);
    return r.rows.isEmpty() ? QVariant() : r.rows.first().value(0);
}

// A password is stored as well, so the empty PASSWORD parameter shows that the module leaves it
// out, not that there was none to take.
TEST(DataModule, DesignTimeParametersTakeServerAndUserButNoPasswordFromSettings)
{
    platform::Settings& settings = platform::Settings::instance();
    settings.setValue("database/server_name", "/srv/kavro");
    settings.setValue("database/user_name", "estacao");
    settings.setValue("database/password", "s3cr3t");
    TDataModule_Library dm;
    EXPECT_EQ(dm.Database1.aliasName(), "Data_Base");
    EXPECT_EQ(dm.Database1.paramValue("SERVER NAME"), "/srv/kavro");
    EXPECT_EQ(dm.Database1.paramValue("USER NAME"), "estacao");
    EXPECT_EQ(dm.Database1.paramValue("PASSWORD"), "");
    EXPECT_EQ(dm.Database1.paramValue("DEFAULT COMPANY"), "1");
    EXPECT_EQ(dm.Database1.paramValue("ENABLE INTEGERS"), "FALSE");
    for (const char* key : { "database/server_name", "database/user_name", "database/password" })
        settings.remove(key);
    // The exact text also proves that the PASSWORD entry exists, because value(0) of an empty list
    // would be an empty string.
    EXPECT_EQ(TDataModule_Library::designTimeParams().filter("PASSWORD").value(0), "PASSWORD=");
}

TEST(DataModule, DefaultCompanyIsOneWhenMissingOrNotANumber)
{
    platform::db::Database db("Empresa_Padrao");
    // Blanks around the number are ignored, the parameter name matches in any letter case, and of
    // two entries the first wins: 3, not 4.
    const std::pair<QStringList, double> cases[] = {
        { {}, 1 },
        { { "DEFAULT COMPANY=" }, 1 },
        { { "DEFAULT COMPANY=abc" }, 1 },
        { { "DEFAULT COMPANY= 7 " }, 7 },
        { { "default company=3", "DEFAULT COMPANY=4" }, 3 },
    };
    for (const auto& [params, expected] : cases) {
        db.setParams(params);
        EXPECT_EQ(EmpresaPadrao(db), expected) << params.join('|').toStdString();
    }
}

TEST(DataModule, LanguageOutsideTheThreeSelectsPortuguese)
{
    TLangDispatcher lang;
    EXPECT_EQ(lang.activeLanguage(), 1);
    // 0 is asked straight after 2, so the answer 1 shows a real change to Portuguese and not an
    // ignored call.
    for (const auto& [asked, active] : { std::pair { 3, 3 }, { 2, 2 }, { 0, 1 }, { 4, 1 }, { -1, 1 } }) {
        lang.setActiveLanguage(asked);
        EXPECT_EQ(lang.activeLanguage(), active) << asked;
    }
}

TEST(DataModule, GridTextsComeFromTheSecondLanguageOfAnOptionalFile)
{
    TGridLocalizer missing;
    EXPECT_FALSE(missing.LoadFromFile("/nonexistent/traducaodevexpress.ini"));
    EXPECT_EQ(missing.text("sdxGridNoData", "<No data>"), "<No data>");

    QTemporaryDir dir;
    const QString path = dir.filePath("traducaodevexpress.ini");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The languages count in the file's order, not by name; a text keeps its commas.
    file.write("; grid texts\n[Portugues]\nsdxGridNoData=<Sem dados>\n"
               "[English]\nsdxGridNoData=<No data, yet>\nsdxQuoted=\"  padded \"\n"
               "[Espanol]\nsdxGridNoData=<Sin datos>\n");
    file.close();
    TGridLocalizer localizer;
    ASSERT_TRUE(localizer.LoadFromFile(path));
    EXPECT_EQ(localizer.languages(), QStringList({ "Portugues", "English", "Espanol" }));
    // The index counts from zero, so 1 is the English section.
    localizer.setLanguageIndex(1);
    EXPECT_EQ(localizer.text("sdxGridNoData", "x"), "x"); // not active yet
    localizer.setActive(true);
    EXPECT_EQ(localizer.text("sdxGridNoData", "x"), "<No data, yet>");
    EXPECT_EQ(localizer.text("sdxQuoted", "x"), "  padded ");
    EXPECT_EQ(localizer.text("outro", "x"), "x");
    // Only three languages were loaded; an index past them gives the caller's default, even while
    // the localizer is active.
    localizer.setLanguageIndex(5);
    EXPECT_EQ(localizer.text("sdxGridNoData", "x"), "x");
}

// Database1 opening a connection of its own runs the after-connect statements.
class DataModuleOwnConnection : public testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        target_ = GetParam() == Backend::Postgres ? testsupport::createPgDatabase()
                                                  : testsupport::createDataFolder();
        auto conn = platform::db::Connection::open(target_);
        schema::install(*conn, schema::Options {});
    }
    // Runs after a failed test too, so a configured role does not reach the next test's
    // connection.
    void TearDown() override { platform::Settings::instance().remove("database/role"); }

    // Keeps the module's other parameters and replaces these two. The old entries must be filtered
    // out first: with duplicates the first one counts, so an appended company would have no
    // effect. Close Database1 before calling this again on the same module.
    void openWith(TDataModule_Library& dm, const QString& company)
    {
        QStringList params
            = dm.Database1.params().filter(QRegularExpression("^(?!SERVER NAME=|DEFAULT COMPANY=)"));
        params << "SERVER NAME=" + target_ << "DEFAULT COMPANY=" + company;
        dm.Database1.setParams(params);
        dm.Database1.open();
    }

    // The PostgreSQL database or the data folder; it serves both as SERVER NAME and for the
    // connections the tests open directly.
    QString target_;
};

TEST_P(DataModuleOwnConnection, SetsTheDefaultCompanyAndSetEmpresaChangesIt)
{
    TDataModule_Library dm;
    openWith(dm, "5");
    EXPECT_EQ(scalar(dm.Database1.connection(), "select get_empresa()").toDouble(), 5);
    dm.SetEmpresa(8);
    EXPECT_EQ(scalar(dm.Database1.connection(), "select get_empresa()").toDouble(), 8);
    dm.Database1.connection().reconnect(); // the session's company survives a new session
    EXPECT_EQ(scalar(dm.Database1.connection(), "select get_empresa()").toDouble(), 8);
    // Closing drops the 8 set above: the next open takes its company from the parameters, and "x"
    // is no number, so it becomes 1.
    dm.Database1.close();
    openWith(dm, "x");
    EXPECT_EQ(scalar(dm.Database1.connection(), "select get_empresa()").toDouble(), 1);
}

TEST_P(DataModuleOwnConnection, SetsTheConfiguredRoleOnPostgresOnly)
{
    if (GetParam() == Backend::Postgres) {
        auto admin = platform::db::Connection::open(target_);
        // Roles belong to the whole PostgreSQL server, not to one database, so the role may remain
        // from an earlier run; the block ignores that error.
        admin->executeScript(
            "DO $$ BEGIN CREATE ROLE kavro_estacao_t; EXCEPTION WHEN duplicate_object THEN NULL; END $$;"
            "GRANT USAGE ON SCHEMA kavro_sys TO kavro_estacao_t;");
    }
    // Upper case on purpose: the role was created unquoted, which PostgreSQL folds to lower case,
    // and the configured name must still find it.
    platform::Settings::instance().setValue("database/role", "KAVRO_ESTACAO_T");
    TDataModule_Library dm;
    openWith(dm, "2");
    if (GetParam() == Backend::Postgres) {
        EXPECT_EQ(scalar(dm.Database1.connection(), "select current_user").toString(), "kavro_estacao_t");
    }
    EXPECT_EQ(scalar(dm.Database1.connection(), "select get_empresa()").toDouble(), 2);
    dm.Database1.close();

    // A role name is an identifier, never SQL: this one fails as an unknown role.
    platform::Settings::instance().setValue("database/role", "kavro_estacao_t; select 1");
    if (GetParam() == Backend::Postgres) {
        EXPECT_THROW(openWith(dm, "2"), platform::db::DbError);
        EXPECT_FALSE(dm.Database1.connected());
    }
}

// A database installed before the production summary existed gets it when the station opens it.
TEST_P(DataModuleOwnConnection, UpgradesAnOlderDatabaseOnOpen)
{
    {
        auto older = platform::db::Connection::open(target_);
        testsupport::removeProductionSummary(*older);
        // Confirms the starting state; otherwise the check after opening could pass with no
        // upgrade done.
        EXPECT_FALSE(schema::upToDate(*older));
        // This row is older than the summary, so the count of 1 below shows that the upgrade also
        // takes in existing records.
        older->execute("insert into kavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
                       "data_criacao, mensagem_erro) values (1, 4, '2026-03-10 08:00:00', 'ERROR_0015: x')");
    }
    TDataModule_Library dm;
    openWith(dm, "1");
    EXPECT_TRUE(schema::upToDate(dm.Database1.connection()));
    EXPECT_EQ(scalar(dm.Database1.connection(),
                  "select registros from kavro_pcp.resumo_producao_codigo where id_linha_producao = 4")
                  .toInt(),
        1);
}

INSTANTIATE_TEST_SUITE_P(Backends, DataModuleOwnConnection,
    testing::Values(Backend::Sqlite, Backend::Postgres), testsupport::backendName);

} // namespace
