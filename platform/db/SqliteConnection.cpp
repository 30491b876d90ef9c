#include "platform/db/SqliteConnection.h"

#include "platform/Settings.h"
#include "platform/db/ColumnNaming.h"
#include "platform/db/DbError.h"
#include "platform/db/HostSchemas.h"
#include "platform/db/SqliteHostRoutines.h"
#include "platform/db/SqliteReadOnlyFiles.h"
#include "platform/db/WireValue.h"

#include <QDir>
#include <sqlite3.h>

namespace platform::db
{

namespace
{

// How long a statement waits for another connection's write lock before it fails as busy.
constexpr int defaultBusyTimeoutMs = 10000;
constexpr qsizetype statementCacheLimit = 256;

QString sqlStateOf(int extendedCode)
{
    switch (extendedCode) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        return QStringLiteral("23505");
    case SQLITE_CONSTRAINT_NOTNULL:
        return QStringLiteral("23502");
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return QStringLiteral("23503");
    case SQLITE_CONSTRAINT_CHECK:
        return QStringLiteral("23514");
    // A read snapshot another connection's commit made stale: the server's serialization failure.
    case SQLITE_BUSY_SNAPSHOT:
        return QStringLiteral("40001");
    default:
        // Another connection holds the lock past the busy timeout: the server's "lock not available".
        if ((extendedCode & 0xff) == SQLITE_BUSY || (extendedCode & 0xff) == SQLITE_LOCKED)
            return QStringLiteral("55P03");
        return {};
    }
}

void bind(sqlite3_stmt* stmt, int index, const WireValue& w)
{
    switch (w.kind) {
    case WireValue::Kind::Null:
        sqlite3_bind_null(stmt, index);
        break;
    case WireValue::Kind::Integer:
        sqlite3_bind_int64(stmt, index, w.integer);
        break;
    case WireValue::Kind::Real:
        sqlite3_bind_double(stmt, index, w.real);
        break;
    case WireValue::Kind::Text: {
        const QByteArray utf8 = w.text.toUtf8();
        sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        break;
    }
    case WireValue::Kind::Date:
    case WireValue::Kind::DateTime: {
        const QByteArray text = (w.kind == WireValue::Kind::Date ? SqlDateText::canonical(w.date, QTime(0, 0))
                                                                 : SqlDateText::canonical(w.dateTime))
                                    .toLatin1();
        sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        break;
    }
    case WireValue::Kind::Blob:
        sqlite3_bind_blob(stmt, index, w.bytes.constData(), int(w.bytes.size()), SQLITE_TRANSIENT);
        break;
    }
}

QVariant rawValue(sqlite3_stmt* stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
            sqlite3_column_bytes(stmt, column));
    case SQLITE_BLOB:
        return QByteArray(
            static_cast<const char*>(sqlite3_column_blob(stmt, column)), sqlite3_column_bytes(stmt, column));
    default:
        return {};
    }
}

std::optional<FieldKind> kindOfDeclared(const char* declared)
{
    if (!declared || !*declared)
        return std::nullopt;
    const QString t = QString::fromUtf8(declared).toUpper();
    auto has = [&t](const char* part) { return t.contains(QLatin1String(part)); };
    if (has("DATE") || has("TIME"))
        return FieldKind::DateTime;
    if (has("INT") || has("REAL") || has("FLOA") || has("DOUB") || has("NUM") || has("DEC"))
        return FieldKind::Number;
    if (has("BLOB") || has("BYTEA"))
        return FieldKind::Blob;
    if (has("CHAR") || has("CLOB") || has("TEXT"))
        return FieldKind::Text;
    return std::nullopt;
}

// An expression has no declared type: the values tell. Mixed values read as text.
FieldKind kindOfValues(const QVector<QVector<QVariant>>& rows, int column)
{
    std::optional<FieldKind> kind;
    for (const auto& row : rows) {
        const QVariant& v = row[column];
        if (v.isNull())
            continue;
        FieldKind k = FieldKind::Text;
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double)
            k = FieldKind::Number;
        else if (v.typeId() == QMetaType::QByteArray)
            k = FieldKind::Blob;
        else if (SqlDateText::looksCanonical(v.toString()))
            k = FieldKind::DateTime;
        if (kind && *kind != k)
            return FieldKind::Text;
        kind = k;
    }
    return kind.value_or(FieldKind::Text);
}

QVariant convert(const QVariant& v, FieldKind kind)
{
    if (v.isNull())
        return v;
    const bool isText = v.typeId() == QMetaType::QString;
    switch (kind) {
    case FieldKind::Number: {
        bool ok = true;
        const double d = v.toDouble(&ok);
        return ok ? QVariant(d) : v;
    }
    case FieldKind::DateTime:
        if (isText) {
            if (const auto dt = SqlDateText::parse(v.toString()))
                return *dt;
        }
        return v;
    case FieldKind::Text:
        if (v.typeId() == QMetaType::Double)
            return QString::number(v.toDouble(), 'g', 15);
        return isText || v.typeId() == QMetaType::QByteArray ? v : QVariant(v.toString());
    case FieldKind::Blob:
        return v;
    }
    return v;
}

} // namespace

SqliteConnection::SqliteConnection(const QString& target, Access access)
    : Connection(target)
    , access_(access)
    , parsed_(ParameterParser::Style::Sqlite)
{
    // Every sort and temporary table of a statement opens a page cache; by default each starts with
    // a bulk allocation of 20 pages that is freed at the statement's end, and the heap given back to
    // the system with it is faulted in again by the next run (5 ms of a 0.3 ms order search).
    // Pages one by one as needed instead. Only possible before SQLite's first use in the process.
    static const int pageCache = sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    Q_UNUSED(pageCache);
    connect();
}

SqliteConnection::~SqliteConnection()
{
    disconnect();
}

bool SqliteConnection::inMemory() const
{
    return target() == QLatin1String(memoryTarget);
}

void SqliteConnection::connect()
{
    QString folder;
    if (!inMemory()) {
        const QDir dir(target());
        if (!dir.exists())
            throw DbError(QStringLiteral("Data folder not found: %1").arg(target()));
        folder = dir.absolutePath();
    }
    const QString mainFile = inMemory() ? target() : folder + QStringLiteral("/main.db");
    const int flags = access_ == Access::ReadOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI
                                                  : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    openedState_ = filesState();
    const int rc = sqlite3_open_v2(fileName(mainFile).toUtf8().constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message
            = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
        disconnect();
        throw DbError(QStringLiteral("%1: %2").arg(mainFile, message));
    }
    try {
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_,
            Settings::instance().value(QStringLiteral("database/busy_timeout_ms"), defaultBusyTimeoutMs).toInt());
        attachSchemas(folder);
        moveSequences();
        exec("PRAGMA case_sensitive_like = ON");
        registerHostRoutines(db_);
    } catch (...) {
        disconnect();
        throw;
    }
}

bool SqliteConnection::readsFilesAsTheyAre() const
{
    return access_ == Access::ReadOnly && !inMemory();
}

QString SqliteConnection::fileName(const QString& file) const
{
    return readsFilesAsTheyAre() ? SqliteReadOnlyFiles::uri(file) : file;
}

QByteArray SqliteConnection::filesState() const
{
    QByteArray state;
    if (!readsFilesAsTheyAre())
        return state;
    const QString folder = QDir(target()).absolutePath() + u'/';
    state += SqliteReadOnlyFiles::state(folder + QStringLiteral("main.db"));
    for (const QString& schema : hostSchemas())
        state += SqliteReadOnlyFiles::state(folder + schema + QStringLiteral(".db"));
    return state;
}

void SqliteConnection::attachSchemas(const QString& folder)
{
    QStringList schemas { QStringLiteral("main") };
    for (const QString& schema : hostSchemas()) {
        const QString file = folder.isEmpty() ? target() : folder + u'/' + schema + QStringLiteral(".db");
        sqlite3_stmt* stmt = prepare(QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(schema));
        const QByteArray path = fileName(file).toUtf8();
        sqlite3_bind_text(stmt, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE)
            fail();
        schemas.append(schema);
    }
    // A read-only session takes the files as the writers left them.
    if (access_ == Access::ReadOnly)
        return;
    for (const QString& schema : schemas) {
        exec(QStringLiteral("PRAGMA %1.journal_mode = WAL").arg(schema).toUtf8().constData());
        // A commit is on disk before it returns: a box the line was told about survives a power
        // cut. The catalogue's file is the exception: the station only reads it, but for the
        // label layout's use stamp, and a stamp lost with the last seconds before a power cut
        // costs nothing, while a sync of its own per label would halve the line's rate.
        const char* level = schema == QLatin1String("kavro_ven") ? "NORMAL" : "FULL";
        exec(QStringLiteral("PRAGMA %1.synchronous = %2").arg(schema, QLatin1String(level)).toUtf8().constData());
    }
}

// Data folders made before the sequences moved into the file of the records that take them.
void SqliteConnection::moveSequences()
{
    auto exists = [this](const char* schema) {
        sqlite3_stmt* stmt = prepare(
            QStringLiteral("select 1 from %1.sqlite_master where name = 'sequencias'").arg(QLatin1String(schema)));
        const bool found = sqlite3_step(stmt) == SQLITE_ROW;
        sqlite3_reset(stmt);
        return found;
    };
    // A reader takes the folder as it is: the station moves them when it opens it.
    if (access_ == Access::ReadOnly || !exists("kavro") || exists("kavro_pcp"))
        return;
    exec("BEGIN IMMEDIATE");
    try {
        exec("create table kavro_pcp.sequencias (nome varchar(100) primary key, valor integer not null, "
             "incremento integer not null default 1)");
        exec("insert into kavro_pcp.sequencias (nome, valor, incremento) "
             "select nome, valor, incremento from kavro.sequencias");
        exec("drop table kavro.sequencias");
        exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteConnection::disconnect()
{
    for (sqlite3_stmt* stmt : std::as_const(statements_))
        sqlite3_finalize(stmt);
    statements_.clear();
    if (db_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
}

void SqliteConnection::exec(const char* sql)
{
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail();
}

void SqliteConnection::fail() const
{
    const int code = sqlite3_extended_errcode(db_);
    throw DbError(QString::fromUtf8(sqlite3_errmsg(db_)), sqlStateOf(code));
}

sqlite3_stmt* SqliteConnection::prepare(const QString& text)
{
    if (sqlite3_stmt* cached = statements_.value(text))
        return cached;
    const QByteArray utf8 = text.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &stmt, &tail) != SQLITE_OK)
        fail();
    if (!stmt)
        throw DbError(QStringLiteral("Empty statement"));
    if (tail && QByteArray(tail).trimmed().size() > 0) {
        sqlite3_stmt* next = nullptr;
        sqlite3_prepare_v2(db_, tail, -1, &next, nullptr);
        const bool another = next != nullptr;
        sqlite3_finalize(next);
        if (another) {
            sqlite3_finalize(stmt);
            throw DbError(QStringLiteral("Only one statement can be executed at a time"));
        }
    }
    if (statements_.size() >= statementCacheLimit) {
        for (sqlite3_stmt* old : std::as_const(statements_))
            sqlite3_finalize(old);
        statements_.clear();
    }
    statements_.insert(text, stmt);
    return stmt;
}

ResultSet SqliteConnection::executeStatement(const QString& sql, const ParamValues& params)
{
    std::lock_guard lock(mutex_);
    if (!db_)
        throw DbError(QStringLiteral("Not connected"));
    failIfTransactionLost();
    if (sqlite3_get_autocommit(db_) && ParameterParser::isCommit(sql))
        return {}; // the host's sessions commit every statement: an explicit COMMIT has nothing to do
    const ParsedSql parsed = parsed_.get(sql);
    if (!readsFilesAsTheyAre())
        return run(prepare(parsed.text), parsed, params);
    // A file read as it lay may have been written meanwhile: what was read from it is then
    // thrown away and read again, the files opened as they are now.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (filesState() != openedState_) {
            disconnect();
            connect();
        }
        ResultSet result = run(prepare(parsed.text), parsed, params);
        if (filesState() == openedState_)
            return result;
    }
    throw DbError(QStringLiteral("%1: the files kept changing while they were read").arg(target()));
}

ResultSet SqliteConnection::run(sqlite3_stmt* stmt, const ParsedSql& parsed, const ParamValues& params)
{
    struct Reset {
        sqlite3_stmt* s;
        ~Reset()
        {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    } reset { stmt };

    for (qsizetype i = 0; i < parsed.names.size(); ++i)
        bind(stmt, int(i + 1), WireValue::from(params.value(parsed.names[i])));

    ResultSet result;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QVector<QVariant> row(sqlite3_column_count(stmt));
        for (int c = 0; c < row.size(); ++c)
            row[c] = rawValue(stmt, c);
        result.rows.append(std::move(row));
    }
    if (rc != SQLITE_DONE)
        fail();
    // Counted after the step: a kept statement whose table changed is prepared again by its first
    // step, with the table's columns as they are now.
    const int columns = sqlite3_column_count(stmt);

    QStringList names;
    QVector<FieldKind> kinds;
    for (int c = 0; c < columns; ++c) {
        names.append(QString::fromUtf8(sqlite3_column_name(stmt, c)));
        kinds.append(kindOfDeclared(sqlite3_column_decltype(stmt, c)).value_or(kindOfValues(result.rows, c)));
    }
    for (auto& row : result.rows)
        for (int c = 0; c < columns; ++c)
            row[c] = convert(row[c], kinds[c]);
    result.columns = ColumnNaming::name(names, kinds, parsed.quoted);
    result.rowsAffected = sqlite3_stmt_readonly(stmt) ? 0 : sqlite3_changes64(db_);
    return result;
}

void SqliteConnection::executeScriptText(const QString& script)
{
    std::lock_guard lock(mutex_);
    if (!db_)
        throw DbError(QStringLiteral("Not connected"));
    exec(script.toUtf8().constData());
}

void SqliteConnection::reconnectSession()
{
    std::lock_guard lock(mutex_);
    if (db_ && inMemory())
        return;
    disconnect();
    connect();
    for (const SessionStatement& s : sessionStatements()) {
        const ParsedSql parsed = parsed_.get(s.sql);
        run(prepare(parsed.text), parsed, s.params);
    }
}

// SQLite rolls a transaction back by itself on some errors (disk full, I/O): the unit's later
// statements must not go on in autocommit as if they were part of it.
void SqliteConnection::failIfTransactionLost() const
{
    if (inTransaction_ && sqlite3_get_autocommit(db_))
        throw DbError(
            QStringLiteral("the transaction was rolled back by the database"), QStringLiteral("40000"));
}

void SqliteConnection::beginTransaction()
{
    std::lock_guard lock(mutex_);
    if (!db_)
        throw DbError(QStringLiteral("Not connected"));
    exec("BEGIN IMMEDIATE");
    inTransaction_ = true;
}

void SqliteConnection::commitTransaction()
{
    std::lock_guard lock(mutex_);
    inTransaction_ = false;
    if (!db_ || sqlite3_get_autocommit(db_))
        throw DbError(
            QStringLiteral("the transaction was rolled back by the database"), QStringLiteral("40000"));
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const DbError error(
            QString::fromUtf8(sqlite3_errmsg(db_)), sqlStateOf(sqlite3_extended_errcode(db_)));
        if (!sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw error;
    }
}

void SqliteConnection::rollbackTransaction()
{
    std::lock_guard lock(mutex_);
    inTransaction_ = false;
    if (db_ && !sqlite3_get_autocommit(db_))
        exec("ROLLBACK");
}

bool SqliteConnection::isConnected() const
{
    std::lock_guard lock(mutex_);
    return db_ != nullptr;
}

} // namespace platform::db
