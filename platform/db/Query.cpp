/*
 * Holds an SQL text with its named parameters, runs it on the database found under a name, and
 * walks the returned rows with a cursor. Setting the text rebuilds the parameter set, so values
 * are bound after the text and before the run. A run replaces the result held in memory, and the
 * cursor and field methods read only that copy. Several queries can also run as one batch,
 * optionally ended by a transaction's commit, and each is then positioned as if opened alone.
 */
#include "platform/db/Query.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/ParameterParser.h"
#include "platform/db/StatementCache.h"
#include "platform/db/Transaction.h"

#include <map>

namespace platform::db
{

namespace
{
// A kept query switched between a few texts (one per step of a box) finds their names parsed.
QStringList parameterNames(const QString& sql)
{
    // One cache per thread, so lookups need no lock.
    thread_local ParsedSqlCache parsed(ParameterParser::Style::Sqlite);
    return parsed.get(sql).names;
}
} // namespace

struct Query::Impl {
    QString databaseName;
    QStringList lines;
    QString joined; // lines as sent
    QStringList names; // upper case, in order of first occurrence
    std::map<QString, Param> params; // by upper-case name; references stay valid
    ResultSet result;
    int row = 0;
    bool bof = true;
    bool eof = true;
    bool active = false;

    const QString& text() const { return joined; }

    void reparse()
    {
        joined = lines.join(u'\n');
        names = parameterNames(joined);
        // Names still in the text keep their values and the others are erased, which ends any
        // reference to them. Going from :A and :B to :B and :C keeps B, drops A and adds a default
        // C.
        for (auto it = params.begin(); it != params.end();)
            it = names.contains(it->first) ? std::next(it) : params.erase(it);
        for (const QString& name : std::as_const(names))
            params.try_emplace(name);
    }

    ParamValues values() const
    {
        ParamValues out;
        for (const auto& [name, param] : params)
            out.insert(name, param.bound());
        return out;
    }

    void rewind()
    {
        row = 0;
        bof = true;
        // Without rows bof and eof are both true, so a loop until eof() makes no pass.
        eof = result.rows.isEmpty();
    }

    int columnIndex(const QString& name) const
    {
        // Two passes, so that a textName match in a later column wins over a plain name match in
        // an earlier one.
        const auto& columns = result.columns;
        for (int i = 0; i < columns.size(); ++i) {
            if (columns[i].textName.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        for (int i = 0; i < columns.size(); ++i) {
            if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
};

Query::Query(const QString& databaseName)
    : d(std::make_unique<Impl>())
{
    d->databaseName = databaseName;
}

Query::~Query()
{
    // attach() gave the database a raw pointer to this query, so it has to be withdrawn before the
    // object goes.
    Database::forget(this);
}

void Query::setDatabaseName(const QString& name)
{
    d->databaseName = name;
}

QString Query::databaseName() const
{
    return d->databaseName;
}

QStringList Query::sql() const
{
    return d->lines;
}

void Query::setSql(const QString& text)
{
    setSql(text.split(u'\n'));
}

void Query::setSql(const QStringList& lines)
{
    // The same text again (a kept query set up for every box) keeps its parameters as a reparse would.
    if (lines == d->lines)
        return;
    d->lines = lines;
    d->reparse();
}

void Query::addSql(const QString& line)
{
    d->lines.append(line);
    d->reparse();
}

void Query::clearSql()
{
    setSql(QStringList());
}

Param& Query::paramByName(const QString& name)
{
    const auto it = d->params.find(name.toUpper());
    if (it == d->params.end())
        throw DbError(QStringLiteral("Parameter '%1' not found").arg(name));
    return it->second;
}

bool Query::hasParam(const QString& name) const
{
    return d->params.count(name.toUpper()) > 0;
}

QStringList Query::paramNames() const
{
    return d->names;
}

void Query::open()
{
    Database* db = Database::find(d->databaseName);
    if (!db)
        throw DbError(QStringLiteral("Unknown database: %1").arg(d->databaseName));
    db->open();
    db->attach(this);
    // If execute() throws, nothing is assigned and the previous result and row stay in place.
    d->result = db->connection().execute(d->text(), d->values());
    d->rewind();
    d->active = true;
}

// The queries' database, which they must share.
Database& Query::databaseOf(const QList<Query*>& queries)
{
    // front() needs a non-empty list; both callers return early on an empty one.
    const QString& nome = queries.front()->d->databaseName;
    Database* db = Database::find(nome);
    if (!db)
        throw DbError(QStringLiteral("Unknown database: %1").arg(nome));
    for (const Query* q : queries)
        if (Database::find(q->d->databaseName) != db)
            throw DbError(QStringLiteral("Queries opened together must share their database"));
    return *db;
}

void Query::openTogether(const QList<Query*>& queries)
{
    if (queries.isEmpty())
        return;
    if (queries.size() == 1) {
        queries.front()->open();
        return;
    }
    Database& db = databaseOf(queries);
    db.open();
    takeResults(queries, db, db.connection().executeBatch(statementsOf(queries)));
}

void Query::openAndCommit(const QList<Query*>& queries, Transaction& unit)
{
    if (queries.isEmpty()) {
        // With nothing to run the unit is still committed.
        unit.commit();
        return;
    }
    Database& db = databaseOf(queries);
    // Tested before anything is sent, since the statements run on the unit's connection.
    if (&db.connection() != &unit.connection())
        throw DbError(QStringLiteral("Queries that end a unit must be of its database"));
    takeResults(queries, db, unit.commitWith(statementsOf(queries)));
}

QVector<Connection::Statement> Query::statementsOf(const QList<Query*>& queries)
{
    QVector<Connection::Statement> statements;
    for (const Query* q : queries)
        statements.append({ q->d->text(), q->d->values() });
    return statements;
}

void Query::takeResults(const QList<Query*>& queries, Database& db, QVector<ResultSet> results)
{
    // Results go to queries by position, in the order statementsOf() listed them, so one result
    // per statement is required.
    qsizetype i = 0;
    for (Query* q : queries) {
        db.attach(q);
        q->d->result = std::move(results[i++]);
        q->d->rewind();
        q->d->active = true;
    }
}

void Query::close()
{
    // Only the flag changes; the rows and the cursor remain readable.
    d->active = false;
}

bool Query::active() const
{
    return d->active;
}

qint64 Query::execSql()
{
    close();
    // Goes through open(), so an earlier result is replaced here too, and the affected count stays
    // available after the query turns inactive.
    open();
    d->active = false;
    return d->result.rowsAffected;
}

qint64 Query::rowsAffected() const
{
    return d->result.rowsAffected;
}

bool Query::isEmpty() const
{
    return d->result.rows.isEmpty();
}

bool Query::eof() const
{
    return d->eof;
}

bool Query::bof() const
{
    return d->bof;
}

void Query::first()
{
    d->rewind();
}

void Query::next()
{
    // The cursor never moves past the last row. With 3 rows, two calls from the first reach row 2
    // with eof still false; the third leaves the row and sets eof.
    if (d->row + 1 < d->result.rows.size()) {
        ++d->row;
        d->bof = false;
    } else {
        d->eof = true;
    }
}

void Query::prior()
{
    // Mirrors next(): at row 0 only bof changes. After eof on 3 rows, it steps to row 1, not back
    // onto row 2.
    if (d->row > 0) {
        --d->row;
        d->eof = false;
    } else {
        d->bof = true;
    }
}

void Query::last()
{
    // max() keeps the row at 0 for an empty result. Unlike arriving by next(), eof is set at once.
    d->row = std::max(0, int(d->result.rows.size()) - 1);
    d->eof = true;
    d->bof = d->result.rows.isEmpty();
}

int Query::recordCount() const
{
    return int(d->result.rows.size());
}

int Query::recNo() const
{
    // Counts from 1; 0 means there are no rows.
    return d->result.rows.isEmpty() ? 0 : d->row + 1;
}

bool Query::fieldExists(const QString& name) const
{
    return d->columnIndex(name) >= 0;
}

Field Query::fieldByName(const QString& name) const
{
    const int index = d->columnIndex(name);
    if (index < 0)
        throw DbError(QStringLiteral("Field '%1' not found").arg(name));
    return field(index);
}

Field Query::field(int index) const
{
    if (index < 0 || index >= d->result.columns.size())
        throw DbError(QStringLiteral("Field index out of range: %1").arg(index));
    const Column& column = d->result.columns[index];
    // An empty result still yields a field with its column and a null value, while a bad index
    // throws with or without rows.
    if (d->result.rows.isEmpty())
        return Field(column, QVariant());
    return Field(column, d->result.rows[d->row][index]);
}

int Query::fieldCount() const
{
    return int(d->result.columns.size());
}

QStringList Query::fieldNames() const
{
    QStringList names;
    for (const Column& c : d->result.columns)
        names.append(c.textName);
    return names;
}

const ResultSet& Query::result() const
{
    return d->result;
}

} // namespace platform::db
