#pragma once

#include "platform/db/SessionGate.h"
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
    // ReadOnly: SQLite files opened read-only (missing files are an error, never created); on
    // PostgreSQL every transaction of the session is read-only.
    enum class Access { ReadWrite, ReadOnly };

    virtual ~Connection() = default;

    // target: a SQLite data folder, ":memory:", or a postgresql:// URI. Throws DbError.
    static std::unique_ptr<Connection> open(const QString& target, Access access = Access::ReadWrite);

    virtual Backend backend() const = 0;
    QString target() const { return target_; }

    // Runs one statement with named parameters (":name", also ":1"); every occurrence of a name
    // takes the same value. Rows are fetched eagerly. Throws DbError with the server's message.
    // Inside the calling thread's transaction an explicit COMMIT does nothing: the unit decides.
    ResultSet execute(const QString& sql, const ParamValues& params = {});

    struct Statement {
        QString sql;
        ParamValues params;
    };
    // Runs statements in order in one round trip where the backend can (PostgreSQL pipelines them),
    // for reads whose parameters are all known beforehand: the first failure is thrown and the
    // statements after it do not run. Each statement's result, in order.
    QVector<ResultSet> executeBatch(const QVector<Statement>& statements);

    // Runs a script of several statements without parameters (schema files).
    void executeScript(const QString& script);

    // A statement without parameters or rows inside the calling thread's transaction (SAVEPOINT,
    // RELEASE SAVEPOINT) that may travel with the unit's next statement: PostgreSQL sends both in
    // one round trip, so an error of the deferred one surfaces on that next statement.
    void executeDeferred(const QString& sql);

    // Inside the calling thread's transaction, until switched off or the transaction ends: statements
    // run with the plan the session keeps for each of them from its first execution on (see
    // GenericPlans). Does nothing outside a transaction and on SQLite, which plans a prepared
    // statement once anyway.
    void setGenericPlansInTransaction(bool on);

    // Re-opens the session in place after the server went away; the object stays the same.
    void reconnect();
    virtual bool isConnected() const = 0;

    // A transaction of the calling thread (use Transaction, the scope guard). While it is open the
    // statements of other threads wait for it; on SQLite it takes the write lock at once, so two
    // sessions never deadlock upgrading a read lock. A session lost inside it fails every later
    // statement of the unit instead of going on in autocommit. Throws DbError.
    void begin();
    void commit(); // a failed commit has rolled back
    // The unit's last statements, then its commit, in one round trip where the backend can. A
    // statement that fails rolls the unit back and is thrown; so is a failed commit.
    QVector<ResultSet> commitWith(const QVector<Statement>& statements);
    void rollback(); // never throws: a failure is logged and the session left usable
    bool inTransaction() const; // the calling thread holds one

    // Runs a statement that sets state of the session (the current company, ...) and runs it
    // again on every new session after a reconnect, so that the state survives it. A later call
    // with the same SQL replaces the remembered parameters.
    ResultSet executeForSession(const QString& sql, const ParamValues& params = {});

protected:
    explicit Connection(QString target);

    virtual ResultSet executeStatement(const QString& sql, const ParamValues& params) = 0;
    virtual void executeScriptText(const QString& script) = 0;
    virtual void deferStatement(const QString& sql) { executeStatement(sql, {}); }
    virtual QVector<ResultSet> executeStatements(const QVector<Statement>& statements);
    virtual QVector<ResultSet> executeStatementsAndCommit(const QVector<Statement>& statements);
    virtual void reconnectSession() = 0;
    virtual void beginTransaction() = 0;
    virtual void commitTransaction() = 0;
    virtual void rollbackTransaction() = 0;

    struct SessionStatement {
        QString sql;
        ParamValues params;
    };
    // What a new session must run before anything else, in the order first given.
    QVector<SessionStatement> sessionStatements() const;

private:
    QString target_;
    SessionGate gate_;
    mutable std::mutex sessionMutex_;
    QVector<SessionStatement> session_;
};

} // namespace platform::db
