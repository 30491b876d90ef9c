#include "data/U_Datamodule_Library.h"

#include "platform/Format.h"
#include "platform/Settings.h"
#include "platform/db/DbError.h"
#include "schema/SchemaInstaller.h"

#include <QLoggingCategory>
#include <QRegularExpression>

namespace
{
Q_LOGGING_CATEGORY(lcDataModule, "kavro.datamodule")

QString setting(const char* key)
{
    return platform::Settings::instance().value(QLatin1String(key)).toString();
}

// A role name from the settings file goes into SET ROLE as an identifier, never as SQL text: a plain
// name is left to the server's case folding, anything else is quoted.
QString roleIdentifier(const QString& role)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    if (plain.match(role).hasMatch())
        return role;
    QString quoted = role;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
} // namespace

TDataModule_Library* DataModule_Library = nullptr;

TDataModule_Library::TDataModule_Library(QObject* owner)
    : QObject(owner)
    , Database1(QStringLiteral("Data_Base"))
{
    setObjectName(QStringLiteral("DataModule_Library"));
    Database1.setParams(designTimeParams());
    Database1.afterConnect = [this](platform::db::Database& database) { Database1AfterConnect(database); };
    DataModuleCreate();
}

TDataModule_Library::~TDataModule_Library()
{
    Database1.close();
    if (DataModule_Library == this)
        DataModule_Library = nullptr;
}

QStringList TDataModule_Library::designTimeParams()
{
    const QString company = setting("database/default_company");
    return {
        QStringLiteral("SERVER NAME=") + setting("database/server_name"),
        QStringLiteral("USER NAME=") + setting("database/user_name"),
        // Never from the settings file: a password belongs in the PostgreSQL password file.
        QStringLiteral("PASSWORD="),
        QStringLiteral("NET PROTOCOL=TNS"),
        QStringLiteral("OPEN MODE=READ/WRITE"),
        QStringLiteral("SQLQRYMODE=SERVER"),
        QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
        QStringLiteral("ENABLE BCD=FALSE"),
        QStringLiteral("ENABLE INTEGERS=FALSE"),
        QStringLiteral("MAX ROWS=-1"),
        QStringLiteral("BATCH COUNT=200"),
        QStringLiteral("ROWSET SIZE=20"),
        QStringLiteral("BLOB SIZE=8192"),
        QStringLiteral("BLOBS TO CACHE=6144"),
        QStringLiteral("LANGDRIVER=BLLT1PT0"),
        QStringLiteral("LIST SYNONYMS=NONE"),
        QStringLiteral("ENABLE SCHEMA CACHE=FALSE"),
        QStringLiteral("SCHEMA CACHE SIZE=8"),
        QStringLiteral("SCHEMA CACHE TIME=-1"),
        QStringLiteral("SCHEMA CACHE DIR="),
        QStringLiteral("DEFAULT COMPANY=") + (company.isEmpty() ? QStringLiteral("1") : company),
    };
}

void TDataModule_Library::DataModuleCreate()
{
    if (!cxLocalizer.LoadFromFile(TGridLocalizer::defaultFileName()))
        return;
    cxLocalizer.setLanguageIndex(1);
    cxLocalizer.setActive(true);
    qCInfo(lcDataModule) << "grid texts from" << TGridLocalizer::defaultFileName();
}

void TDataModule_Library::Database1AfterConnect(platform::db::Database& database)
{
    // Session state: run again on the new session if the connection ever reconnects.
    platform::db::Connection& connection = database.connection();
    upgradeSchema(connection);
    const QString role = setting("database/role").trimmed();
    if (!role.isEmpty() && connection.backend() == platform::db::Connection::Backend::Postgres)
        connection.executeForSession(QStringLiteral("SET ROLE ") + roleIdentifier(role));
    connection.executeForSession(QStringLiteral("select set_nls_parameters()"));
    setEmpresa(connection, EmpresaPadrao(database));
}

// A database of an earlier version gets what this one keeps, with the login's own rights (before
// the role is taken). Without them the station still runs; the plant view needs the upgrade.
void TDataModule_Library::upgradeSchema(platform::db::Connection& connection)
{
    try {
        schema::upgrade(connection);
    } catch (const platform::db::DbError& e) {
        qCWarning(lcDataModule).noquote() << "database not upgraded (the plant view's production summary is missing;"
                                          << "run the station once with the database owner's login):" << e.message();
    }
}

void TDataModule_Library::SetEmpresa(double codigoEmpresa)
{
    setEmpresa(Database1.connection(), codigoEmpresa);
}

void TDataModule_Library::setEmpresa(platform::db::Connection& connection, double codigoEmpresa)
{
    platform::db::ParamValues params;
    params.insert(QStringLiteral("EMPRESA"), { platform::db::ParamType::Float, codigoEmpresa });
    connection.executeForSession(QStringLiteral("select set_empresa(:empresa)"), params);
}

double EmpresaPadrao(const platform::db::Database& database)
{
    return platform::Format::instance()
        .tryStrToFloat(database.paramValue(QStringLiteral("DEFAULT COMPANY")))
        .value_or(1);
}
