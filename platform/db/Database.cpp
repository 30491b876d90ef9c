/*
 * Registers database components by alias and manages the connection each one uses. open() makes a
 * connection from the SERVER NAME parameter, while setHandle() takes over one that is owned
 * elsewhere. Queries are attached to a component so that close() can close them; that link is
 * stored twice, in owners() and in the component's own set, and both sides change together under
 * registryMutex().
 */
#include "platform/db/Database.h"

#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QHash>
#include <QSet>
#include <mutex>

namespace platform::db
{

namespace
{

// One lock for the alias table and for which queries belong to which component.
std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}

// Components by upper-case alias. The newest one of an alias answers; when it goes away the one
// before it answers again (a test's component and the data module's may overlap).
QHash<QString, QVector<Database*>>& aliases()
{
    static QHash<QString, QVector<Database*>> map;
    return map;
}

// The component each query was last opened on, so that closing a component closes its queries.
QHash<Query*, Database*>& owners()
{
    static QHash<Query*, Database*> map;
    return map;
}

QString paramName(const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? line : line.left(eq);
}

} // namespace

struct Database::Impl {
    QString alias;
    QStringList params;
    // Not owned, so it must outlive its use here. At most one of adopted and own is set:
    // setHandle() drops own, and open() returns early when either exists.
    Connection* adopted = nullptr;
    std::unique_ptr<Connection> own;
    QSet<Query*> queries;
};

Database::Database(const QString& aliasName)
    : d(std::make_unique<Impl>())
{
    d->alias = aliasName;
    std::lock_guard lock(registryMutex());
    aliases()[aliasName.toUpper()].append(this);
}

Database::~Database()
{
    std::lock_guard lock(registryMutex());
    // The queries are unlinked, not closed; an entry left in owners() would lead a later attach()
    // or forget() to a destroyed component.
    for (Query* q : std::as_const(d->queries))
        owners().remove(q);
    const QString key = d->alias.toUpper();
    auto& stack = aliases()[key];
    stack.removeOne(this);
    // find() calls last() without a check, so an empty list must not stay in the table.
    if (stack.isEmpty())
        aliases().remove(key);
}

Database* Database::find(const QString& aliasName)
{
    std::lock_guard lock(registryMutex());
    const auto it = aliases().constFind(aliasName.toUpper());
    return it == aliases().constEnd() ? nullptr : it->last();
}

Connection& Database::connectionOf(const QString& aliasName)
{
    Database* database = find(aliasName);
    if (!database)
        throw DbError(QStringLiteral("Database alias not found: ") + aliasName);
    return database->connection();
}

QString Database::aliasName() const
{
    return d->alias;
}

QStringList Database::params() const
{
    return d->params;
}

void Database::setParams(const QStringList& lines)
{
    d->params = lines;
}

QString Database::paramValue(const QString& name) const
{
    for (const QString& line : d->params) {
        // Cut at the first '=', so "A=b=c" has the value "b=c". The first matching line wins, and
        // a missing name gives an empty string.
        if (paramName(line).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(line.indexOf(u'=') + 1);
    }
    return {};
}

void Database::setHandle(Connection* handle)
{
    d->own.reset();
    d->adopted = handle;
}

Connection* Database::handle() const
{
    return d->own ? d->own.get() : d->adopted;
}

void Database::open()
{
    if (connected())
        return;
    const QString server = paramValue(QStringLiteral("SERVER NAME"));
    if (server.isEmpty())
        throw DbError(QStringLiteral("Database '%1': parameter SERVER NAME is empty").arg(d->alias));
    d->own = Connection::open(server);
    if (!afterConnect)
        return;
    // The handler already sees a connected component. If it throws, the connection is dropped, so
    // connected() is false again and a later open() starts afresh.
    try {
        afterConnect(*this);
    } catch (...) {
        d->own.reset();
        throw;
    }
}

void Database::close()
{
    // Queries are closed first, while the connection they were opened on still exists.
    closeDataSets();
    d->own.reset();
    d->adopted = nullptr;
}

bool Database::connected() const
{
    return handle() != nullptr;
}

void Database::closeDataSets()
{
    QSet<Query*> queries;
    {
        // Copied under the lock and closed outside it: the mutex is not recursive, and a query
        // that detaches while closing would need it and change the set being walked.
        std::lock_guard lock(registryMutex());
        queries = d->queries;
    }
    for (Query* q : std::as_const(queries))
        q->close();
}

Connection& Database::connection() const
{
    Connection* c = handle();
    if (!c)
        throw DbError(QStringLiteral("Database '%1' is not connected").arg(d->alias));
    return *c;
}

void Database::attach(Query* q)
{
    std::lock_guard lock(registryMutex());
    // A query new to the table gets a null entry here. One that moves from another component
    // leaves that set first, so closing the old component no longer closes it.
    Database*& owner = owners()[q];
    if (owner && owner != this)
        owner->d->queries.remove(q);
    owner = this;
    d->queries.insert(q);
}

void Database::detach(Query* q)
{
    std::lock_guard lock(registryMutex());
    d->queries.remove(q);
    // The query may since belong to another component, whose entry must stay.
    if (owners().value(q) == this)
        owners().remove(q);
}

void Database::forget(Query* q)
{
    std::lock_guard lock(registryMutex());
    // take() gives null for a query that was not attached, so forgetting it twice does no harm.
    if (Database* db = owners().take(q))
        db->d->queries.remove(q);
}

} // namespace platform::db
