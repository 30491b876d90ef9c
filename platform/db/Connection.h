#pragma once

#include "platform/db/Types.h"

#include <QString>
#include <memory>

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

protected:
    explicit Connection(QString target)
        : target_(std::move(target))
    {
    }

private:
    QString target_;
};

} // namespace platform::db
