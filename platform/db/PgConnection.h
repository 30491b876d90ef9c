#pragma once

#include "platform/db/Connection.h"
#include "platform/db/PgResultColumns.h"
#include "platform/db/StatementCache.h"

#include <QHash>
#include <QSet>
#include <mutex>
#include <vector>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace platform::db
{

struct WireParams;

// PostgreSQL through libpq. Parameters go untyped as text so that the server infers their types
// from the columns and keeps using its indexes.
class PgConnection final : public Connection
{
public:
    explicit PgConnection(const QString& uri); // throws DbError
    // The same server URI naming another database (its path replaced).
    static QString uriWithDatabase(const QString& uri, const QString& database);
    ~PgConnection() override;

    Backend backend() const override { return Backend::Postgres; }
    bool isConnected() const override;

protected:
    ResultSet executeStatement(const QString& sql, const ParamValues& params) override;
    void executeScriptText(const QString& script) override;
    void deferStatement(const QString& sql) override;
    QVector<ResultSet> executeStatements(const QVector<Statement>& statements) override;
    QVector<ResultSet> executeStatementsAndCommit(const QVector<Statement>& statements) override;
    void reconnectSession() override;
    void beginTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() override;

private:
    void connect();
    void setUpSession();
    bool alive();
    void ensureAlive();
    void failIfTransactionLost();
    void runCommand(const char* command);
    void resetSession();
    void replaySession();
    ResultSet runUnlocked(const QString& sql, const ParamValues& params);
    PGresult* send(const ParsedSql& parsed, const ParamValues& params);
    PGresult* collect();
    struct Plan {
        QByteArray name; // empty: sent unnamed
        bool prepare = false; // prepared by this call
    };
    Plan planFor(const QByteArray& text);
    bool queue(const QByteArray& text, const WireParams& wire, const Plan& plan);
    struct Queued {
        QByteArray text;
        const WireParams* wire = nullptr;
        Plan plan;
    };
    // The deferred commands, then the statements, in one pipeline. Each statement's result, or the
    // first failure in `failed` (the results then empty).
    std::vector<PGresult*> pipeline(const std::vector<Queued>& statements, PGresult*& failed);
    void forgetFailedPlans(const std::vector<Queued>& statements, const std::vector<PGresult*>& results,
        PGresult* failed);
    PGresult* sendPipelined(const QByteArray& text, const WireParams* wire, const Plan& plan);
    // The statements in one pipeline, with the unit's COMMIT after them when `commit`.
    QVector<ResultSet> runBatch(const QVector<Statement>& statements, bool commit);
    void flushDeferred();
    [[noreturn]] void failWith(PGresult* result);
    QString connectionMessage() const;

    mutable std::mutex mutex_;
    PGconn* conn_ = nullptr;
    bool replaying_ = false;
    bool inTransaction_ = false;
    // Commands without rows that go with the next statement in one round trip: the unit's BEGIN
    // (still unsent while beginPending_), its savepoints and their releases.
    std::vector<QByteArray> deferred_;
    bool beginPending_ = false;
    static constexpr qsizetype seenLimit = 1024;
    static constexpr qsizetype preparedLimit = 256;
    QSet<QByteArray> seen_;
    QHash<QByteArray, QByteArray> prepared_; // statement text -> name on the server
    quint64 preparedCount_ = 0;
    ParsedSqlCache parsed_;
    PgResultColumns columns_;
};

} // namespace platform::db
