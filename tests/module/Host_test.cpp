/*
 * Checks the host from its separate parts up to the running program: passwords removed from
 * connection targets, installed services, command line options and session rows. The program tests
 * first build a demo database with the schema tool, then start the station as a child process and
 * judge it by its exit code and output. Both executables are looked up in the directory of the
 * test program, so they must be there before these tests run.
 */
#include "host/OpcoesHost.h"
#include "host/ServicosHost.h"
#include "host/SessaoHost.h"
#include "platform/QtSoundService.h"
#include "platform/WidgetUiService.h"
#include "tests/support/HostDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gmock/gmock.h>

namespace
{

using testing::HasSubstr;
using testsupport::Backend;

TEST(HostSession, TargetLosesItsPassword)
{
    // Targets without a password come back unchanged, and the other parameters keep their order.
    // Parameter names match in any case, and the separators go too: when both parameters of the
    // last target are dropped, no question mark is left behind.
    const std::pair<QString, QString> cases[] = {
        { "/var/kavro/demo", "/var/kavro/demo" },
        { "postgresql://kavro@db/prod", "postgresql://kavro@db/prod" },
        { "postgresql://kavro:s3%40cr@db/prod", "postgresql://kavro@db/prod" },
        { "postgresql://kavro:s3cr3t@db:5432/prod?sslmode=require",
            "postgresql://kavro@db:5432/prod?sslmode=require" },
        { "postgresql:///prod?host=/run/pg&password=s3cr3t", "postgresql:///prod?host=/run/pg" },
        { "postgresql:///prod?password=s3cr3t&host=/run/pg", "postgresql:///prod?host=/run/pg" },
        { "postgres://u:p@h/d?PASSWORD=x&port=1", "postgres://u@h/d?port=1" },
        { "postgresql://u@h/d?sslmode=verify-full&sslpassword=k3y&sslkey=/k.pem",
            "postgresql://u@h/d?sslmode=verify-full&sslkey=/k.pem" },
        { "postgresql://u:p@h/d?SSLPASSWORD=k3y&password=p", "postgresql://u@h/d" },
    };
    for (const auto& [target, expected] : cases)
        EXPECT_EQ(alvoSemSenha(target), expected) << target.toStdString();
}

// The host installs the real sound service, headless too, and the window messages only with windows.
TEST(HostServices, RealSoundAndWindowMessagesUnlessHeadless)
{
    for (const bool headless : { true, false }) {
        // Cleared on each pass, so that a window service found below was installed by this call
        // and not left over from an earlier one.
        platform::UiService::setInstance(nullptr);
        instalarServicos(headless);
        EXPECT_NE(dynamic_cast<platform::QtSoundService*>(&platform::SoundService::instance()), nullptr);
        EXPECT_EQ(
            dynamic_cast<platform::WidgetUiService*>(&platform::UiService::instance()) != nullptr, !headless);
    }
    // Both services are global, so the real ones are dropped before other tests run.
    platform::UiService::setInstance(nullptr);
    platform::SoundService::setInstance(nullptr);
}

TEST(HostOptions, CommandLine)
{
    // The date is read day first, so 05/04/2026 is 5 April; the ISO form further down gives the
    // same day.
    const TOpcoesHost o = TOpcoesHost::analisar({ "estacao", "--db", "/d", "--line", "3", "--date",
        "05/04/2026", "--start", "--headless", "--language", "2" });
    EXPECT_EQ(o.banco, "/d");
    EXPECT_EQ(o.linha, 3.0);
    EXPECT_EQ(o.data, QDate(2026, 4, 5));
    EXPECT_TRUE(o.iniciar && o.headless);
    EXPECT_EQ(o.idioma, 2);
    EXPECT_EQ(
        TOpcoesHost::analisar({ "estacao", "--db", "/d", "--date", "2026-04-05" }).data, QDate(2026, 4, 5));
    // Each list breaks one rule: no database, language 4, a day that does not exist, a line that
    // is not a number, and a stray argument.
    for (const QStringList& bad : { QStringList { "estacao" }, { "estacao", "--db", "/d", "--language", "4" },
             { "estacao", "--db", "/d", "--date", "31/02/2026" }, { "estacao", "--db", "/d", "--line", "x" },
             { "estacao", "--db", "/d", "extra" } })
        EXPECT_THROW(TOpcoesHost::analisar(bad), std::invalid_argument) << bad.join(' ').toStdString();

    // What the command line leaves for the station, over what the settings file said.
    TOpcoesEstacao fromFile;
    fromFile.linha = 7;
    fromFile.iniciar = true;
    const TOpcoesEstacao merged = o.opcoesEstacao(fromFile);
    EXPECT_EQ(merged.linha, 3.0);
    merged.gravarConfiguracao();
    // Takes no argument: the values come back from what gravarConfiguracao stored, which makes
    // this a round trip.
    const TOpcoesEstacao read = TOpcoesEstacao::lerConfiguracao();
    EXPECT_EQ(read.linha, 3.0);
    EXPECT_EQ(read.data, QDate(2026, 4, 5));
    EXPECT_TRUE(read.iniciar && read.headless);
}

class HostProgram : public testing::TestWithParam<Backend>
{
protected:
    static QString program(const QString& name)
    {
        return QCoreApplication::applicationDirPath() + "/" + name;
    }

    // A fresh demo database made by the schema tool, as scripts/run makes it.
    static QString freshDemo(Backend backend)
    {
        // On PostgreSQL the target is a newly created database; on SQLite it is a path in a new
        // folder.
        const QString target = backend == Backend::Postgres ? testsupport::createPgDatabase()
                                                            : testsupport::createDataFolder() + "/demo";
        QProcess tool;
        tool.start(program("kavro_schema"), { "--create", target, "--demo" });
        // Non-fatal, because a fatal assertion cannot be used in a function that returns a value.
        // The target is therefore returned even when the tool failed.
        EXPECT_TRUE(tool.waitForFinished(120000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        return target;
    }

    // Returns the exit code, or -1 after a crash so that it cannot pass for an expected code.
    // Error output is merged in, so callers find a message whichever stream it was written to.
    static int run(const QStringList& args, QString* output)
    {
        QProcess estacao;
        estacao.setProcessChannelMode(QProcess::MergedChannels);
        estacao.start(program("estacao"), args);
        EXPECT_TRUE(estacao.waitForFinished(120000));
        *output = QString::fromUtf8(estacao.readAll());
        return estacao.exitStatus() == QProcess::NormalExit ? estacao.exitCode() : -1;
    }
};

TEST_P(HostProgram, StartsHandsTheConnectionOverAndExitsCleanly)
{
    const QString target = freshDemo(GetParam());
    QString output;
    ASSERT_EQ(run({ "--db", target, "--headless", "--language", "3" }, &output), 0) << output.toStdString();
    // The five parameters are the ones listed in the HostSessionRows test below; the language is
    // the 3 given on the command line.
    EXPECT_THAT(output.toStdString(), HasSubstr("DBSync: 5 session parameters, language 3"));
    EXPECT_THAT(
        output.toStdString(), HasSubstr(R"(translation "producaoautomatizada_en" from ":/translations")"));

    // The rows are private to the host's session: look at every session's rows.
    auto conn = platform::db::Connection::open(target);
    // Zero means that the station left no parameter rows behind when it ended.
    EXPECT_EQ(conn->execute("select count(*) from kavro.kavro_session_sessao").rows[0][0].toInt(), 0);
}

TEST_P(HostProgram, RefusesABadDatabaseWithAMessage)
{
    QString output;
    // A database that cannot be opened gives exit code 1, while a command line without a database
    // gives 2.
    EXPECT_EQ(run({ "--db", "/nonexistent/kavro", "--headless" }, &output), 1);
    EXPECT_THAT(output.toStdString(), HasSubstr("estacao: "));
    EXPECT_EQ(run({ "--headless" }, &output), 2);

    // A settings file of random bytes stops the host before it opens anything.
    QTemporaryDir dir;
    QFile binary(dir.filePath("station.ini"));
    ASSERT_TRUE(binary.open(QIODevice::WriteOnly));
    // Since 77 is odd, the formula yields every byte value exactly once, in the same order on each
    // run: 13, 90, 167, 244, 65 and so on.
    for (int i = 0; i < 256; ++i)
        binary.putChar(char((i * 77 + 13) % 256));
    // Closing flushes the bytes to disk before the other process reads them.
    binary.close();
    EXPECT_EQ(run({ "--db", "/nonexistent/kavro", "--config", binary.fileName(), "--headless" }, &output), 1);
    EXPECT_THAT(output.toStdString(), HasSubstr("estacao: not a settings file"));
}

INSTANTIATE_TEST_SUITE_P(
    Backends, HostProgram, testing::Values(Backend::Sqlite, Backend::Postgres), testsupport::backendName);

TEST(HostSessionRows, CarryTheParametersButNeverThePassword)
{
    auto conn = testsupport::openHostDatabase(Backend::Sqlite);
    // The 2 ends up as LANGUAGE and the 3 as DEFAULT COMPANY.
    gravarParametrosSessao(*conn, parametrosConexao(*conn, 2, 3));
    // SQL promises no row order by itself, and the comparison below depends on one.
    const platform::db::ResultSet r
        = conn->execute("select name, c_value from kavro.kavro_session order by n_value");
    QStringList lines;
    for (const auto& row : r.rows)
        lines << row[0].toString() + "=" + row[1].toString();
    EXPECT_EQ(lines,
        (QStringList { "*BDE*SERVER NAME=:memory:", "*BDE*USER NAME=KAVRO",
            "*BDE*SQLPASSTHRU MODE=SHARED AUTOCOMMIT", "*BDE*DEFAULT COMPANY=3", "*BDE*LANGUAGE=2" }));
    // Written again, the rows replace the earlier ones instead of piling up.
    gravarParametrosSessao(*conn, { "LANGUAGE=1" });
    // Five rows were there before, so a count of one shows that the old set was removed first.
    EXPECT_EQ(conn->execute("select count(*) from kavro.kavro_session").rows[0][0].toInt(), 1);
}

} // namespace
