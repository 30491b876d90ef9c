#pragma once

#include "platform/db/Connection.h"
#include "platform/db/StatementCache.h"

#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::db
{

// SQLite: main.db plus one attached database per host schema, in a data folder or in memory.
class SqliteConnection final : public Connection
{
public:
    static constexpr auto memoryTarget = ":memory:";

    // Throws DbError when the folder does not exist or a file cannot be opened.
    explicit SqliteConnection(const QString& target, Access access = Access::ReadWrite);
    ~SqliteConnection() override;

    Backend backend() const override { return Backend::Sqlite; }
    bool isConnected() const override;

protected:
    ResultSet executeStatement(const QString& sql, const ParamValues& params) override;
    void executeScriptText(const QString& script) override;
    // Re-opens the files; an in-memory database stays as it is (reopening would empty it).
    void reconnectSession() override;
    void beginTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() override;

private:
    bool inMemory() const;
    void connect();
    void disconnect();
    // A reader of a data folder, which opens its files as SqliteReadOnlyFiles says.
    bool readsFilesAsTheyAre() const;
    QString fileName(const QString& file) const;
    QByteArray filesState() const;
    void attachSchemas(const QString& folder);
    void moveSequences();
    void exec(const char* sql);
    sqlite3_stmt* prepare(const QString& text);
    ResultSet run(sqlite3_stmt* stmt, const ParsedSql& parsed, const ParamValues& params);
    [[noreturn]] void fail() const;
    void failIfTransactionLost() const;

    mutable std::mutex mutex_;
    sqlite3* db_ = nullptr;
    bool inTransaction_ = false;
    const Access access_;
    ParsedSqlCache parsed_;
    QHash<QString, sqlite3_stmt*> statements_;
    QByteArray openedState_; // filesState() when the files were opened
};

} // namespace platform::db
