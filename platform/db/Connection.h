#pragma once

#include "platform/db/Types.h"

#include <QString>
#include <QVector>
#include <memory>
#include <mutex>

namespace platform::db
{

// One open session with the host database: SQLite (a data folder or ":memory:") or PostgreSQL
// (a postgresql:// URI). Safe to use from several threads: statements are serialised by the
// connection's own lock. This object is the handle that the host hands to the module.
class Connection
{
public:
    enum class Backend { Sqlite, Postgres };

    virtual ~Connection() = default;

    // target: a SQLite data folder, ":memory:", or a postgresql:// URI. Throws DbError.
    static std::unique_ptr<Connection> open(const QString& target);

    virtual Backend backend() const = 0;
    QString target() const { return target_; }

    // Runs one statement with named parameters (":name", also ":1"); every occurrence of a name
    // takes the same value. Rows are fetched eagerly. Throws DbError with the server's message.
    virtual ResultSet execute(const QString& sql, const ParamValues& params = {}) = 0;

    // Runs a script of several statements without parameters (schema files).
    virtual void executeScript(const QString& script) = 0;

    // Re-opens the session in place after the server went away; the object stays the same.
    virtual void reconnect() = 0;
    virtual bool isConnected() const = 0;

    // Runs a statement that sets state of the session (the current company, ...) and runs it
    // again on every new session after a reconnect, so that the state survives it. A later call
    // with the same SQL replaces the remembered parameters.
    ResultSet executeForSession(const QString& sql, const ParamValues& params = {});

protected:
    explicit Connection(QString target)
        : target_(std::move(target))
    {
    }

    struct SessionStatement {
        QString sql;
        ParamValues params;
    };
    // What a new session must run before anything else, in the order first given.
    QVector<SessionStatement> sessionStatements() const;

private:
    QString target_;
    mutable std::mutex sessionMutex_;
    QVector<SessionStatement> session_;
};

} // namespace platform::db
