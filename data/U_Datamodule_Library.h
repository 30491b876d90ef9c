#pragma once

#include "data/GridLocalizer.h"
#include "data/LangDispatcher.h"
#include "platform/db/Database.h"

#include <QObject>

// The module's data module: the one database component behind the alias "Data_Base", the
// translation dispatcher and the grid texts. One instance, created and destroyed by the module's
// lifecycle; every query of the module runs on Database1's connection.
class TDataModule_Library : public QObject
{
    Q_OBJECT
public:
    explicit TDataModule_Library(QObject* owner = nullptr);
    ~TDataModule_Library() override;

    // The parameter list Database1 starts with, used only when it opens a connection of its own.
    // Credentials and the server come from the settings file, never from the code.
    static QStringList designTimeParams();

    // Makes codigoEmpresa the current company of the database session.
    void SetEmpresa(double codigoEmpresa);

    platform::db::Database Database1;
    TLangDispatcher siLangDispatcher_Main;
    TGridLocalizer cxLocalizer;

private:
    void DataModuleCreate();
    void Database1AfterConnect(platform::db::Database& database);
    static void setEmpresa(platform::db::Connection& connection, double codigoEmpresa);
    static void upgradeSchema(platform::db::Connection& connection);
};

// The module-wide reference to the data module; null outside the module's lifetime.
extern TDataModule_Library* DataModule_Library;

// "DEFAULT COMPANY" of a parameter list as a company code: 1 when missing or not a number.
double EmpresaPadrao(const platform::db::Database& database);
