// kavro_schema --create <folder|postgresql-uri> [--demo] [--user NAME]
// kavro_schema --upgrade <folder|postgresql-uri>   (a database of an earlier version gets what this one keeps)
// Creates the host database (a SQLite data folder, or the schemas in an existing PostgreSQL
// database) with every table, sequence and routine, and optionally the demo data.
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "schema/SchemaInstaller.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

namespace
{

bool isServerUri(const QString& target)
{
    return target.startsWith(QLatin1String("postgresql:"), Qt::CaseInsensitive)
        || target.startsWith(QLatin1String("postgres:"), Qt::CaseInsensitive);
}

// A SQLite data folder is created here; one that already holds a database is refused, so an
// existing station's data is never touched.
QString prepareFolder(const QString& target)
{
    const QDir dir(target);
    if (dir.exists() && !dir.entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty())
        return QStringLiteral("%1 already holds files; choose an empty or new folder").arg(target);
    if (!QDir().mkpath(target))
        return QStringLiteral("cannot create folder %1").arg(target);
    return {};
}

// Opening for writing adds what the box work needs; upgrade() adds the production summary.
int upgrade(const QString& target, QTextStream& out, QTextStream& err)
{
    try {
        auto connection
            = platform::db::Connection::open(isServerUri(target) ? target : QDir(target).absolutePath());
        schema::upgrade(*connection);
    } catch (const platform::db::DbError& e) {
        err << "kavro_schema: " << e.message() << '\n';
        return 1;
    }
    out << "Host database up to date" << (isServerUri(target) ? QString() : QStringLiteral(" in ") + target) << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavro_schema"));
    QTextStream err(stderr);
    QTextStream out(stdout);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Creates the host database of the production station."));
    parser.addHelpOption();
    parser.addOption({ QStringLiteral("create"), QStringLiteral("SQLite data folder or postgresql:// URI."),
        QStringLiteral("target") });
    parser.addOption({ QStringLiteral("upgrade"),
        QStringLiteral("Bring a database of an earlier version up to date."), QStringLiteral("target") });
    parser.addOption({ QStringLiteral("demo"), QStringLiteral("Add the demo data.") });
    parser.addOption({ QStringLiteral("user"),
        QStringLiteral("Database user of a SQLite folder (default KAVRO)."), QStringLiteral("name") });
    parser.process(app);

    if (const QString antigo = parser.value(QStringLiteral("upgrade")); !antigo.isEmpty())
        return upgrade(antigo, out, err);
    const QString target = parser.value(QStringLiteral("create"));
    if (target.isEmpty()) {
        err << "kavro_schema: --create or --upgrade <folder|postgresql-uri> is required\n";
        return 2;
    }
    schema::Options options;
    options.demo = parser.isSet(QStringLiteral("demo"));
    options.user = parser.value(QStringLiteral("user"));

    if (!isServerUri(target)) {
        if (const QString problem = prepareFolder(target); !problem.isEmpty()) {
            err << "kavro_schema: " << problem << '\n';
            return 1;
        }
    } else if (!options.user.isEmpty()) {
        err << "kavro_schema: --user is ignored on PostgreSQL (the session user is the database user)\n";
    }

    try {
        auto connection
            = platform::db::Connection::open(isServerUri(target) ? target : QDir(target).absolutePath());
        schema::install(*connection, options);
    } catch (const platform::db::DbError& e) {
        err << "kavro_schema: " << e.message() << '\n';
        return 1;
    }
    // A server URI may carry a password: it is not echoed.
    out << "Host database created" << (isServerUri(target) ? QString() : QStringLiteral(" in ") + target)
        << (options.demo ? " with demo data" : "") << '\n';
    return 0;
}
