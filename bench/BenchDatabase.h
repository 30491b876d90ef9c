#pragma once

#include "platform/db/Connection.h"
#include "platform/db/PgConnection.h"

#include <QCoreApplication>
#include <QTemporaryDir>

// A fresh database for one run: a data folder, or a new database on the server.
class BenchDatabase
{
public:
    BenchDatabase(const QString& pgServer, qint64 rows)
        : server_(pgServer)
    {
        if (server_.isEmpty()) {
            target_ = folder_.path();
            return;
        }
        name_ = QStringLiteral("kavro_bench_%1_%2").arg(QCoreApplication::applicationPid()).arg(rows);
        platform::db::Connection::open(server_)->executeScript(QStringLiteral("create database %1").arg(name_));
        target_ = platform::db::PgConnection::uriWithDatabase(server_, name_);
    }
    ~BenchDatabase()
    {
        if (keep_)
            return;
        if (!name_.isEmpty())
            platform::db::Connection::open(server_)->executeScript(
                QStringLiteral("drop database %1 with (force)").arg(name_));
    }
    QString target() const { return target_; }
    // Left in place after the run, to be measured again or looked into.
    void keep()
    {
        keep_ = true;
        folder_.setAutoRemove(false);
    }

private:
    QString server_;
    QString name_;
    QTemporaryDir folder_;
    QString target_;
    bool keep_ = false;
};
