#pragma once

#include "platform/db/Connection.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace platform::db
{

class Query;

// The database component behind an alias ("Data_Base"): either adopts an open connection handed
// over by the host (not owned, never closed here) or opens one of its own from its parameter list
// ("SERVER NAME" = data folder or URI) and then runs afterConnect.
class Database
{
public:
    explicit Database(const QString& aliasName = QStringLiteral("Data_Base"));
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The component registered under an alias, case-insensitively (the newest of several); nullptr
    // when none.
    static Database* find(const QString& aliasName);
    // The connection of the component under an alias; throws DbError when there is none.
    static Connection& connectionOf(const QString& aliasName);

    QString aliasName() const;

    // name=value lines, in order; a lookup by name finds the first line with that name.
    QStringList params() const;
    void setParams(const QStringList& lines);
    QString paramValue(const QString& name) const;

    void setHandle(Connection* handle); // adopt; nullptr detaches
    Connection* handle() const;

    void open(); // own connection from the parameters, then afterConnect; no-op when connected
    void close(); // closes every dataset on it; drops an own connection, detaches an adopted one
    bool connected() const;
    void closeDataSets();

    // The connection in use; throws DbError when there is none.
    Connection& connection() const;

    std::function<void(Database&)> afterConnect;

private:
    friend class Query;
    void attach(Query* q);
    void detach(Query* q);
    static void forget(Query* q); // a query going away leaves the component it was opened on
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform::db
