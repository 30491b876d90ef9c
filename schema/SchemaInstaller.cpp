#include "schema/SchemaInstaller.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/HostSchemaUpgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace schema
{

namespace
{

using platform::db::Connection;
using platform::db::DbError;

constexpr auto resourceRoot = ":/schema/sql/";

QStringList filesIn(const QString& folder)
{
    QStringList files;
    const QDir dir(QString::fromLatin1(resourceRoot) + folder);
    for (const QString& name : dir.entryList({ QStringLiteral("*.sql") }, QDir::Files))
        files.append(dir.filePath(name));
    return files;
}

QString readResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Schema file missing: %1").arg(path));
    return QString::fromUtf8(file.readAll());
}

QStringList scriptFiles(const QString& backend)
{
    // Shared and backend files interleave by their number, so a backend file can come before the
    // tables (schemas, routines that defaults call) or after them (triggers, views).
    QStringList files = filesIn(QStringLiteral("common")) + filesIn(backend);
    std::stable_sort(files.begin(), files.end(),
        [](const QString& a, const QString& b) { return QFileInfo(a).fileName() < QFileInfo(b).fileName(); });
    return files;
}

QString ownSchemaUnnamedInViews(const QString& sql)
{
    static const QRegularExpression view(QStringLiteral(R"(^(create view (\w+)\.\w+ as\b)(.*?;))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption
            | QRegularExpression::DotMatchesEverythingOption);
    QString out;
    qsizetype from = 0;
    for (auto it = view.globalMatch(sql); it.hasNext();) {
        const auto m = it.next();
        QString body = m.captured(3);
        body.replace(QRegularExpression(QStringLiteral("\\b%1\\.").arg(m.captured(2))), QString());
        out += sql.mid(from, m.capturedStart() - from) + m.captured(1) + body;
        from = m.capturedEnd();
    }
    return out + sql.mid(from);
}

// Turns the shared DDL into SQLite's: sequences become rows of kavro_pcp.sequencias,
// "create index NAME on SCHEMA.TABLE" becomes "create index SCHEMA.NAME on TABLE", and a view names
// the tables of its own schema without it (SQLite lets a view name only its own file, and a tool may
// open that file on its own under another name).
QString sqliteDialect(const QString& sql)
{
    static const QRegularExpression sequence(
        QStringLiteral(R"(^create sequence\s+([\w.]+)(?:\s+start with\s+(\d+))?\s*;)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    static const QRegularExpression index(QStringLiteral(R"(^create (unique )?index (\w+) on (\w+)\.(\w+))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    QString out;
    qsizetype from = 0;
    for (auto it = sequence.globalMatch(sql); it.hasNext();) {
        const auto m = it.next();
        const qint64 start = m.captured(2).isEmpty() ? 1 : m.captured(2).toLongLong();
        out += sql.mid(from, m.capturedStart() - from);
        out += QStringLiteral("insert into kavro_pcp.sequencias (nome, valor) values ('%1', %2);")
                   .arg(m.captured(1).toLower())
                   .arg(start - 1);
        from = m.capturedEnd();
    }
    out += sql.mid(from);
    out.replace(index, QStringLiteral("create \\1index \\3.\\2 on \\4"));
    return ownSchemaUnnamedInViews(out);
}

void runFile(Connection& connection, const QString& path)
{
    QString sql = readResource(path);
    if (connection.backend() == Connection::Backend::Sqlite)
        sql = sqliteDialect(sql);
    try {
        connection.executeScript(sql);
    } catch (const DbError& e) {
        throw DbError(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), e.message()), e.sqlState());
    }
}

} // namespace

bool upToDate(Connection& connection)
{
    const QString sql = connection.backend() == Connection::Backend::Sqlite
        ? QStringLiteral("select 1 from kavro_pcp.sqlite_master where name = 'resumo_producao_codigo'")
        : QStringLiteral("select 1 where to_regclass('kavro_pcp.resumo_producao_codigo') is not null");
    return !connection.execute(sql).rows.isEmpty();
}

namespace
{

template <typename F> void inTransaction(Connection& connection, const QString& begin, F work)
{
    connection.executeScript(begin);
    try {
        work();
        connection.executeScript(QStringLiteral("commit"));
    } catch (...) {
        try {
            connection.executeScript(QStringLiteral("rollback"));
        } catch (const DbError&) {
            // the failure being reported matters more
        }
        throw;
    }
}

} // namespace

void upgrade(Connection& connection)
{
    if (upToDate(connection))
        return;
    const bool sqlite = connection.backend() == Connection::Backend::Sqlite;
    // Writers wait while the summary is filled, so no box is counted twice or missed; of stations
    // opening at once, the first creates it and the others find it.
    inTransaction(connection, sqlite ? QStringLiteral("begin immediate") : QStringLiteral("begin"), [&] {
        if (!sqlite)
            connection.executeScript(QStringLiteral(
                "lock table kavro_pcp.producao_automatica, kavro_pcp.lote_entrada in share row exclusive mode"));
        if (upToDate(connection))
            return;
        for (const QString& file : scriptFiles(sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgres")))
            if (QFileInfo(file).fileName().contains(QLatin1String("_resumo_producao")))
                runFile(connection, file);
    });
}

void install(Connection& connection, const Options& options)
{
    const bool sqlite = connection.backend() == Connection::Backend::Sqlite;
    if (!sqlite)
        connection.executeScript(QStringLiteral("set search_path to kavro_sys, public"));
    // One transaction: a failed install leaves nothing behind, and SQLite syncs its files once
    // instead of after every statement.
    inTransaction(connection, QStringLiteral("begin"), [&] {
        for (const QString& file :
            scriptFiles(sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgres")))
            runFile(connection, file);
        platform::db::addItemCounters(connection);
        platform::db::addLotChoiceLock(connection);
        if (sqlite && !options.user.trimmed().isEmpty())
            connection.execute(QStringLiteral("update kavro.usuario_banco set usuario = upper(:usuario)"),
                { { QStringLiteral("USUARIO"),
                    { platform::db::ParamType::String, options.user.trimmed() } } });
        if (options.demo) {
            for (const QString& file : filesIn(QStringLiteral("demo")))
                runFile(connection, file);
        }
    });
}

} // namespace schema
