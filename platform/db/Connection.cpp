/*
 * Puts the statements of a session behind one gate and leaves the SQL work to the backend's
 * virtual methods. Single calls hold the gate through a Pass; begin() acquires it and keeps it
 * until commit(), commitWith() or rollback() releases it, so a thread that holds the gate is a
 * thread in a transaction. Session statements are remembered under a mutex of their own, for the
 * backend to run again on a new session.
 */
#include "platform/db/Connection.h"

#include "platform/db/DbError.h"
#include "platform/db/DbLog.h"
#include "platform/db/HostSchemaUpgrade.h"
#include "platform/db/ParameterParser.h"
#include "platform/db/PgConnection.h"
#include "platform/db/SqliteConnection.h"

namespace platform::db
{

std::unique_ptr<Connection> Connection::open(const QString& target, Access access)
{
    std::unique_ptr<Connection> c;
    if (target.startsWith(QLatin1String("postgresql://")) || target.startsWith(QLatin1String("postgres://"))) {
        c = std::make_unique<PgConnection>(target);
        // Remembered as a session statement, because a new session after a reconnect would
        // otherwise be writable again.
        if (access == Access::ReadOnly)
            c->executeForSession(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
    } else {
        c = std::make_unique<SqliteConnection>(target, access);
    }
    // A database made by an older installer is brought up to date once.
    if (access == Access::ReadWrite)
        upgradeHostSchema(*c);
    return c;
}

namespace
{
// A box's unit of work takes milliseconds; a thread waiting this long has met a stuck one.
constexpr std::chrono::seconds sessionWaitLimit { 30 };
} // namespace

Connection::Connection(QString target)
    : target_(std::move(target))
    , gate_(sessionWaitLimit)
{
}

ResultSet Connection::execute(const QString& sql, const ParamValues& params)
{
    SessionGate::Pass pass(gate_);
    // An explicit COMMIT sent here would end the transaction while this thread still held the
    // gate, and the unit's remaining statements would run outside it.
    if (gate_.heldByCaller() && ParameterParser::isCommit(sql))
        return {};
    return executeStatement(sql, params);
}

QVector<ResultSet> Connection::executeBatch(const QVector<Statement>& statements)
{
    SessionGate::Pass pass(gate_);
    return executeStatements(statements);
}

QVector<ResultSet> Connection::executeStatements(const QVector<Statement>& statements)
{
    QVector<ResultSet> results;
    results.reserve(statements.size());
    for (const Statement& s : statements)
        results.append(executeStatement(s.sql, s.params));
    return results;
}

void Connection::executeScript(const QString& script)
{
    SessionGate::Pass pass(gate_);
    executeScriptText(script);
}

void Connection::executeDeferred(const QString& sql)
{
    SessionGate::Pass pass(gate_);
    if (!gate_.heldByCaller())
        throw DbError(QStringLiteral("no transaction open on this thread"));
    deferStatement(sql);
}

void Connection::setGenericPlansInTransaction(bool on)
{
    // Checked here because executeDeferred throws outside a transaction, whereas this call is to
    // do nothing there.
    if (backend() != Backend::Postgres || !inTransaction())
        return;
    executeDeferred(on ? QStringLiteral("SET LOCAL plan_cache_mode TO force_generic_plan")
                       : QStringLiteral("SET LOCAL plan_cache_mode TO DEFAULT"));
}

void Connection::reconnect()
{
    SessionGate::Pass pass(gate_);
    reconnectSession();
}

void Connection::begin()
{
    // The gate comes before the backend's begin, so no other thread's statement can slip into the
    // transaction. If the begin fails it is given back at once, as no commit or rollback will
    // follow.
    gate_.acquire();
    try {
        beginTransaction();
    } catch (...) {
        gate_.release();
        throw;
    }
}

void Connection::commit()
{
    if (!gate_.heldByCaller())
        throw DbError(QStringLiteral("no transaction open on this thread"));
    // The unit is over whether or not the commit succeeds, so the gate is released on both ways
    // out; a rollback() after a failed commit then finds nothing held and returns.
    try {
        commitTransaction();
    } catch (...) {
        gate_.release();
        throw;
    }
    gate_.release();
}

QVector<ResultSet> Connection::commitWith(const QVector<Statement>& statements)
{
    if (!gate_.heldByCaller())
        throw DbError(QStringLiteral("no transaction open on this thread"));
    QVector<ResultSet> results;
    try {
        results = executeStatementsAndCommit(statements);
    } catch (...) {
        gate_.release();
        throw;
    }
    gate_.release();
    return results;
}

QVector<ResultSet> Connection::executeStatementsAndCommit(const QVector<Statement>& statements)
{
    // The commit stays outside the try: only a failed statement needs the rollback here, since a
    // failed commit has already rolled back.
    QVector<ResultSet> results;
    try {
        results = executeStatements(statements);
    } catch (...) {
        rollbackTransaction();
        throw;
    }
    commitTransaction();
    return results;
}

void Connection::rollback()
{
    if (!gate_.heldByCaller())
        return;
    // Failures end in the log so that the release below is reached; a gate left held would block
    // the other threads.
    try {
        rollbackTransaction();
    } catch (const DbError& e) {
        qCWarning(lcDb) << "rollback failed:" << e.message();
    } catch (const std::exception& e) {
        qCWarning(lcDb) << "rollback failed:" << e.what();
    }
    gate_.release();
}

bool Connection::inTransaction() const
{
    return gate_.heldByCaller();
}

ResultSet Connection::executeForSession(const QString& sql, const ParamValues& params)
{
    // Run before it is remembered, so a statement that throws is not added to those a reconnect
    // repeats.
    ResultSet result = execute(sql, params);
    std::lock_guard lock(sessionMutex_);
    // Matched by exact SQL text; a repeated statement keeps its first place in the order and takes
    // the new parameters.
    for (SessionStatement& s : session_) {
        if (s.sql == sql) {
            s.params = params;
            return result;
        }
    }
    session_.append({ sql, params });
    return result;
}

QVector<Connection::SessionStatement> Connection::sessionStatements() const
{
    std::lock_guard lock(sessionMutex_);
    return session_;
}

} // namespace platform::db
