/*
 * Opens databases with the schema installed, for tests on either backend. On SQLite each call
 * installs the schema afresh, in memory or in a data folder. On PostgreSQL the first call for each
 * demo setting builds a template, and each call returns a connection to a new copy of it. A single
 * static object holds the template names and the list of copies, and drops those copies when the
 * program exits. A separate function strips the production summary objects from an installed
 * database.
 */
#include "tests/support/HostDatabase.h"

#include "platform/Settings.h"
#include "platform/db/DbError.h"
#include "schema/SchemaInstaller.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QUrl>
#include <map>
#include <mutex>
#include <vector>

namespace testsupport
{

namespace
{

// Installing the schema takes about a second on PostgreSQL; copying an installed database as a
// template is several times faster. One template per kind (with or without demo data) per test
// program; every copy is dropped when the program exits.
class PgTemplates
{
public:
    // The connections of the destructor read the settings: these must outlive this object, so
    // they are made first.
    PgTemplates() { (void)platform::Settings::instance(); }
    ~PgTemplates()
    {
        // A program that made no copies, such as one using only SQLite, never contacts the server
        // here.
        if (copies_.empty())
            return;
        try {
            auto server = platform::db::Connection::open(pgServerUri());
            // "with (force)" ends sessions still open on the copy, which would otherwise make the
            // drop fail.
            for (const QString& name : copies_)
                server->execute(QStringLiteral("drop database if exists %1 with (force)").arg(name));
        } catch (const std::exception& e) {
            // An exception leaving a destructor would terminate the program, so a failed cleanup
            // is only reported.
            fprintf(stderr, "could not drop test databases: %s\n", e.what());
        }
    }

    QString newDatabase(bool demo)
    {
        // Held through the template's creation too, so two threads asking at once cannot both
        // build one for the same setting.
        std::lock_guard lock(mutex_);
        const QString source = templateName(demo);
        // The process id and a random number keep parallel test programs apart. Base 36 gives
        // digits and lowercase letters (35 becomes "z"), so the name needs no quoting in SQL and
        // reads the same in the URI.
        const QString name = QStringLiteral("kh_%1_%2")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QRandomGenerator::global()->generate64(), 0, 36);
        auto server = platform::db::Connection::open(pgServerUri());
        server->execute(
            QStringLiteral("create database %1 template %2 strategy file_copy").arg(name, source));
        // Listed only after the creation succeeded, so the destructor drops just what was made
        // here.
        copies_.push_back(name);
        return withDatabase(name);
    }

private:
    static QString withDatabase(const QString& name)
    {
        // Only the path changes; host, user and parameters stay those of the server's URI.
        QUrl uri(pgServerUri());
        uri.setPath(u'/' + name);
        return uri.toString();
    }

    QString templateName(bool demo)
    {
        auto found = templates_.find(demo);
        if (found != templates_.end())
            return found->second;
        const QString uri = createPgDatabase();
        {
            auto connection = platform::db::Connection::open(uri);
            schema::Options options;
            options.demo = demo;
            schema::install(*connection, options);
        } // a template must have no open sessions
        // The path carries a leading slash: "/abc" gives "abc".
        const QString name = QUrl(uri).path().mid(1);
        // Stored only after a complete install. If that throws, the next call starts over with
        // another database instead of copying a half-built one.
        templates_.emplace(demo, name);
        return name;
    }

    std::mutex mutex_;
    std::map<bool, QString> templates_;
    std::vector<QString> copies_;
};

PgTemplates& pgTemplates()
{
    static PgTemplates templates;
    return templates;
}

} // namespace

std::unique_ptr<platform::db::Connection> openHostDatabase(Backend backend, bool demo, bool onDisk)
{
    // onDisk has no effect on this backend.
    if (backend == Backend::Postgres)
        return platform::db::Connection::open(pgTemplates().newDatabase(demo));
    auto connection
        = platform::db::Connection::open(onDisk ? createDataFolder() : QStringLiteral(":memory:"));
    schema::Options options;
    options.demo = demo;
    schema::install(*connection, options);
    return connection;
}

void removeProductionSummary(platform::db::Connection& c)
{
    if (c.backend() == platform::db::Connection::Backend::Sqlite) {
        // Dropping the views drops their triggers too.
        for (const char* objeto : { "trigger kavro_pcp.tr_resumo_producao_insere",
                 "trigger kavro_pcp.tr_resumo_producao_exclui", "trigger kavro_pcp.tr_resumo_producao_altera",
                 "trigger kavro_pcp.tr_resumo_lote_entrada_sai", "trigger kavro_pcp.tr_resumo_lote_entrada_exclui",
                 "trigger kavro_pcp.tr_resumo_lote_entrada_volta", "trigger kavro_pcp.tr_resumo_lote_entrada_insere",
                 "view kavro_pcp.resumo_producao_movimento", "view kavro_pcp.resumo_lote_movimento" })
            c.executeScript(QStringLiteral("drop %1").arg(QLatin1String(objeto)));
    } else {
        // The triggers depend on these functions, so cascade removes them as well. Raising the
        // message level silences the notices about it and lasts for the rest of the session.
        c.executeScript(QStringLiteral("set client_min_messages = warning;\n"
                                       "drop function kavro_pcp.tr_resumo_producao() cascade;\n"
                                       "drop function kavro_pcp.tr_resumo_lote_entrada() cascade;\n"
                                       "drop function kavro_pcp.resumo_producao_aplicar cascade"));
    }
    // The view goes before the tables, since PostgreSQL refuses to drop a table that a view still
    // reads.
    c.executeScript(QStringLiteral("drop view kavro_pcp.resumo_lote_peso; drop table kavro_pcp.resumo_producao_codigo;\n"
                                   "drop table kavro_pcp.resumo_producao_faixa; drop table kavro_pcp.resumo_producao_peso"));
}

} // namespace testsupport
