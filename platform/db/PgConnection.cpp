#include "platform/db/PgConnection.h"

#include "platform/Settings.h"
#include "platform/db/DbError.h"
#include "platform/db/DbLog.h"
#include "platform/db/PgTypes.h"
#include "platform/db/WireValue.h"

#include <deque>
#include <libpq-fe.h>
#include <poll.h>
#include <utility>
#include <vector>

namespace platform::db
{

namespace
{

// The host routines live in kavro_sys so that every schema's SQL reaches them unqualified.
constexpr auto sessionSetUp = "SET search_path TO kavro_sys, public; SET DateStyle TO ISO, DMY; "
                              "SET client_encoding TO 'UTF8'";

QVariant valueOf(const char* text, int length, Oid type)
{
    switch (pgFieldKind(type)) {
    case FieldKind::Number:
        if (type == boolOid)
            return text[0] == 't' ? 1.0 : 0.0;
        return QByteArray::fromRawData(text, length).toDouble();
    case FieldKind::DateTime: {
        const QString s = QString::fromLatin1(text, length);
        if (const auto dt = SqlDateText::parse(s))
            return *dt;
        return s; // 'infinity' and the like
    }
    case FieldKind::Blob: {
        size_t size = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
        QByteArray bytes(reinterpret_cast<const char*>(raw), qsizetype(size));
        PQfreemem(raw);
        return bytes;
    }
    case FieldKind::Text:
        break;
    }
    return QString::fromUtf8(text, length);
}

ResultSet toResultSet(PGresult* r, QVector<Column> columns)
{
    ResultSet result;
    const int fields = PQnfields(r);
    const int tuples = PQntuples(r);
    result.columns = std::move(columns);
    result.rows.reserve(tuples);
    for (int t = 0; t < tuples; ++t) {
        QVector<QVariant> row(fields);
        for (int c = 0; c < fields; ++c) {
            if (!PQgetisnull(r, t, c))
                row[c] = valueOf(PQgetvalue(r, t, c), PQgetlength(r, t, c), PQftype(r, c));
        }
        result.rows.append(std::move(row));
    }
    if (!QByteArray(PQcmdStatus(r)).startsWith("SELECT"))
        result.rowsAffected = QByteArray(PQcmdTuples(r)).toLongLong();
    return result;
}

} // namespace

// Untyped text parameters (blobs in binary form), kept alive for one call.
struct WireParams {
    std::vector<QByteArray> storage;
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;

    WireParams(const ParsedSql& parsed, const ParamValues& params)
    {
        const size_t n = size_t(parsed.names.size());
        storage.resize(n);
        values.assign(n, nullptr);
        lengths.assign(n, 0);
        formats.assign(n, 0);
        for (size_t i = 0; i < n; ++i) {
            const WireValue w = WireValue::from(params.value(parsed.names[qsizetype(i)]));
            if (w.kind == WireValue::Kind::Null)
                continue;
            storage[i] = textOf(w);
            formats[i] = w.kind == WireValue::Kind::Blob ? 1 : 0;
            values[i] = storage[i].constData();
            lengths[i] = int(storage[i].size());
        }
    }

    static QByteArray textOf(const WireValue& w)
    {
        switch (w.kind) {
        case WireValue::Kind::Integer:
            return QByteArray::number(w.integer);
        case WireValue::Kind::Real:
            return plainNumberText(w.real).toLatin1();
        case WireValue::Kind::Text:
            return w.text.toUtf8();
        case WireValue::Kind::Date:
            return SqlDateText::isoDate(w.date).toLatin1();
        case WireValue::Kind::DateTime:
            return SqlDateText::canonical(w.dateTime).toLatin1();
        case WireValue::Kind::Blob:
            return w.bytes;
        case WireValue::Kind::Null:
            break;
        }
        return {};
    }
};

namespace
{

bool succeeded(PGresult* r)
{
    const ExecStatusType s = PQresultStatus(r);
    return s == PGRES_TUPLES_OK || s == PGRES_COMMAND_OK || s == PGRES_EMPTY_QUERY;
}

void logNotice(void*, const char* message)
{
    qCDebug(lcDb).noquote() << QString::fromUtf8(message).trimmed();
}

} // namespace

PgConnection::PgConnection(const QString& uri)
    : Connection(uri)
    , parsed_(ParameterParser::Style::Postgres)
{
    connect();
}

QString PgConnection::uriWithDatabase(const QString& uri, const QString& database)
{
    const qsizetype authority = uri.indexOf(QLatin1String("://")) + 3;
    const qsizetype query = uri.indexOf(u'?', authority);
    const qsizetype pathEnd = query < 0 ? uri.size() : query;
    qsizetype pathStart = uri.indexOf(u'/', authority);
    if (pathStart < 0 || pathStart > pathEnd)
        pathStart = pathEnd;
    return uri.left(pathStart) + u'/' + database + uri.mid(pathEnd);
}

PgConnection::~PgConnection()
{
    if (conn_)
        PQfinish(conn_);
}

QString PgConnection::connectionMessage() const
{
    return QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
}

namespace
{
// The URI's own server options, kept when the statement limit is added to them.
QByteArray opcoesDaUri(const QByteArray& uri)
{
    PQconninfoOption* lidas = PQconninfoParse(uri.constData(), nullptr);
    QByteArray opcoes;
    for (PQconninfoOption* o = lidas; o && o->keyword; ++o)
        if (qstrcmp(o->keyword, "options") == 0 && o->val)
            opcoes = o->val;
    PQconninfoFree(lidas);
    return opcoes;
}
} // namespace

// A server that does not answer must not hold the station: the connect, a dead peer under an
// idle session and a hung statement each end in an error within a bounded time (settings; 0 = no
// limit). They override the same keywords of the URI.
void PgConnection::connect()
{
    const Settings& settings = Settings::instance();
    const auto texto = [&](const char* chave, int padrao) {
        return QByteArray::number(settings.value(QLatin1String(chave), padrao).toInt());
    };
    const QByteArray uri = target().toUtf8();
    const QByteArray conectar = texto("database/connect_timeout_s", 10);
    const QByteArray ocioso = texto("database/keepalive_idle_s", 10);
    const QByteArray intervalo = texto("database/keepalive_interval_s", 5);
    const QByteArray tentativas = texto("database/keepalive_count", 3);
    // Sent data the peer never acknowledges (a server gone mid-statement) ends the session too;
    // keepalives only probe an idle one.
    const QByteArray semConfirmacao = texto("database/tcp_user_timeout_ms", 30000);
    const QByteArray opcoes
        = (opcoesDaUri(uri) + " -c statement_timeout=" + texto("database/statement_timeout_ms", 30000))
              .trimmed();
    const char* const chaves[] = { "dbname", "connect_timeout", "keepalives", "keepalives_idle",
        "keepalives_interval", "keepalives_count", "tcp_user_timeout", "options", nullptr };
    const char* const valores[] = { uri.constData(), conectar.constData(), "1", ocioso.constData(),
        intervalo.constData(), tentativas.constData(), semConfirmacao.constData(), opcoes.constData(), nullptr };
    conn_ = PQconnectdbParams(chaves, valores, 1);
    if (PQstatus(conn_) != CONNECTION_OK) {
        const QString message = connectionMessage();
        PQfinish(conn_);
        conn_ = nullptr;
        throw DbError(message, QStringLiteral("08001"));
    }
    PQsetNoticeProcessor(conn_, logNotice, nullptr);
    setUpSession();
}

void PgConnection::setUpSession()
{
    prepared_.clear();
    seen_.clear();
    PGresult* r = PQexec(conn_, sessionSetUp);
    const bool ok = succeeded(r);
    PQclear(r);
    if (!ok)
        throw DbError(connectionMessage(), QStringLiteral("08006"));
}

// A backend that the server ended has left its farewell and EOF on the socket: reading what is
// there without blocking tells whether the session is still usable before anything is sent.
// libpq parses an idle connection's input only when asked (PQisBusy); an error it finds there
// goes to the notice processor, and the EOF after it marks the connection bad.
bool PgConnection::alive()
{
    constexpr int maxReads = 8;
    for (int i = 0; i < maxReads; ++i) {
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK)
            return false;
        pollfd pfd { PQsocket(conn_), POLLIN, 0 };
        if (::poll(&pfd, 1, 0) <= 0)
            return true;
        if (!PQconsumeInput(conn_))
            return false;
        PQisBusy(conn_);
    }
    return PQstatus(conn_) == CONNECTION_OK;
}

void PgConnection::ensureAlive()
{
    if (!alive())
        resetSession();
}

void PgConnection::resetSession()
{
    if (conn_) {
        qCInfo(lcDb) << "reconnecting to the database server";
        PQreset(conn_);
        if (PQstatus(conn_) != CONNECTION_OK)
            throw DbError(connectionMessage(), QStringLiteral("08006"));
        setUpSession();
    } else {
        connect();
    }
    if (!replaying_)
        replaySession();
}

// A session whose state could not be restored is dropped, so that the next statement starts
// over instead of running without it.
void PgConnection::replaySession()
{
    replaying_ = true;
    try {
        for (const SessionStatement& s : sessionStatements())
            runUnlocked(s.sql, s.params);
    } catch (...) {
        replaying_ = false;
        PQfinish(conn_);
        conn_ = nullptr;
        throw;
    }
    replaying_ = false;
}

// A statement seen twice in a session is prepared (named) the second time and from then on only
// bound and run: the server plans the station's larger statements once instead of for every box.
PgConnection::Plan PgConnection::planFor(const QByteArray& text)
{
    if (const auto it = prepared_.constFind(text); it != prepared_.constEnd())
        return { *it, false };
    if (!seen_.contains(text)) {
        if (seen_.size() >= seenLimit)
            seen_.clear();
        seen_.insert(text);
        return {};
    }
    if (prepared_.size() >= preparedLimit) {
        prepared_.clear();
        deferred_.emplace_back("DEALLOCATE ALL");
    }
    // Names never repeat within a session: one whose preparation was lost cannot clash later.
    const QByteArray name = "kavro_" + QByteArray::number(++preparedCount_);
    prepared_.insert(text, name);
    return { name, true };
}

bool PgConnection::queue(const QByteArray& text, const WireParams& wire, const Plan& plan)
{
    const int n = int(wire.values.size());
    if (plan.name.isEmpty())
        return PQsendQueryParams(conn_, text.constData(), n, nullptr, wire.values.data(), wire.lengths.data(),
            wire.formats.data(), 0);
    if (plan.prepare && !PQsendPrepare(conn_, plan.name.constData(), text.constData(), n, nullptr))
        return false;
    return PQsendQueryPrepared(
        conn_, plan.name.constData(), n, wire.values.data(), wire.lengths.data(), wire.formats.data(), 0);
}

PGresult* PgConnection::send(const ParsedSql& parsed, const ParamValues& params)
{
    const WireParams wire(parsed, params);
    const QByteArray text = parsed.text.toUtf8();
    const Plan plan = planFor(text);
    PGresult* r = nullptr;
    if (!deferred_.empty() || plan.prepare) {
        r = sendPipelined(text, &wire, plan);
    } else if (queue(text, wire, plan)) {
        r = collect();
    } else if (inTransaction_ || PQstatus(conn_) != CONNECTION_BAD || (resetSession(), false)
        || !queue(text, wire, Plan {})) {
        // Never sent: safe to run on a fresh session, unless the unit it belonged to died with the old one.
        throw DbError(connectionMessage(), QStringLiteral("08006"));
    } else {
        r = collect();
    }
    // A preparation that did not happen, or a plan the server no longer takes (a table changed
    // under it), is prepared again next time.
    if (!succeeded(r) && !plan.name.isEmpty()) {
        const QByteArray state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        if (plan.prepare || state == "26000" || state == "0A000")
            prepared_.remove(text);
    }
    return r;
}

PGresult* PgConnection::collect()
{
    PGresult* kept = nullptr;
    while (PGresult* r = PQgetResult(conn_)) {
        if (kept && !succeeded(kept)) {
            PQclear(r); // the first error wins
            continue;
        }
        if (kept)
            PQclear(kept);
        kept = r;
    }
    if (!kept)
        throw DbError(connectionMessage(), QStringLiteral("08006"));
    return kept;
}

std::vector<PGresult*> PgConnection::pipeline(const std::vector<Queued>& statements, PGresult*& failed)
{
    std::vector<QByteArray> commands;
    commands.swap(deferred_);
    beginPending_ = false;
    bool sent = PQenterPipelineMode(conn_) == 1;
    for (const QByteArray& c : commands)
        sent = sent && PQsendQueryParams(conn_, c.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    for (const Queued& q : statements)
        sent = sent && queue(q.text, *q.wire, q.plan);
    sent = sent && PQpipelineSync(conn_);
    failed = nullptr;
    std::vector<PGresult*> kept(statements.size(), nullptr);
    // Each command and each statement answers with its own group of results; a preparation adds one.
    const auto drain = [&](PGresult** keep) {
        while (PGresult* r = PQgetResult(conn_)) {
            if (!failed && !succeeded(r) && PQresultStatus(r) != PGRES_PIPELINE_ABORTED)
                failed = r;
            else if (!failed && keep && !*keep)
                *keep = r;
            else
                PQclear(r);
        }
    };
    if (sent) {
        for (size_t c = 0; c < commands.size(); ++c)
            drain(nullptr);
        for (size_t i = 0; i < statements.size(); ++i) {
            if (statements[i].plan.prepare)
                drain(nullptr);
            drain(&kept[i]);
        }
        PQclear(PQgetResult(conn_)); // the sync
    }
    PQexitPipelineMode(conn_);
    if (failed || !sent) {
        forgetFailedPlans(statements, kept, failed);
        for (PGresult* r : kept)
            PQclear(r);
        if (!failed)
            throw DbError(connectionMessage(), QStringLiteral("08006"));
        return {};
    }
    for (PGresult*& r : kept)
        if (!r)
            r = PQmakeEmptyPGresult(conn_, PGRES_COMMAND_OK);
    return kept;
}

// A preparation that did not happen (its statement failed or never ran), or a plan the server no
// longer takes (a table changed under it), is prepared again next time.
void PgConnection::forgetFailedPlans(
    const std::vector<Queued>& statements, const std::vector<PGresult*>& results, PGresult* failed)
{
    const QByteArray state = failed ? QByteArray(PQresultErrorField(failed, PG_DIAG_SQLSTATE)) : QByteArray();
    const bool planRejected = state == "26000" || state == "0A000";
    for (size_t i = 0; i < statements.size(); ++i) {
        const Queued& q = statements[i];
        if (q.plan.name.isEmpty() || (results[i] && succeeded(results[i])))
            continue;
        if (q.plan.prepare || planRejected)
            prepared_.remove(q.text);
    }
}

// The deferred commands, then the statement (if any), in one pipeline: one round trip. Returns the
// first failure, else the statement's result (an empty success without a statement).
PGresult* PgConnection::sendPipelined(const QByteArray& text, const WireParams* wire, const Plan& plan)
{
    std::vector<Queued> statements;
    if (wire)
        statements.push_back({ text, wire, plan });
    PGresult* failed = nullptr;
    std::vector<PGresult*> results = pipeline(statements, failed);
    if (failed)
        return failed;
    return wire ? results.front() : PQmakeEmptyPGresult(conn_, PGRES_COMMAND_OK);
}

QVector<ResultSet> PgConnection::executeStatements(const QVector<Statement>& statements)
{
    std::lock_guard lock(mutex_);
    return runBatch(statements, false);
}

QVector<ResultSet> PgConnection::executeStatementsAndCommit(const QVector<Statement>& statements)
{
    std::lock_guard lock(mutex_);
    if (!inTransaction_)
        throw DbError(QStringLiteral("no transaction open on this thread"));
    return runBatch(statements, true);
}

QVector<ResultSet> PgConnection::runBatch(const QVector<Statement>& statements, bool commit)
{
    if (inTransaction_)
        failIfTransactionLost();
    else
        ensureAlive();
    // The batch's own preparations never clear the names the batch is about to use.
    if (prepared_.size() + statements.size() > preparedLimit) {
        prepared_.clear();
        deferred_.emplace_back("DEALLOCATE ALL");
    }
    std::vector<ParsedSql> parsed;
    std::deque<WireParams> wires;
    std::vector<Queued> queued;
    for (const Statement& st : statements) {
        parsed.push_back(parsed_.get(st.sql));
        wires.emplace_back(parsed.back(), st.params);
        QByteArray text = parsed.back().text.toUtf8();
        const Plan plan = planFor(text);
        queued.push_back({ std::move(text), &wires.back(), plan });
    }
    static const ParsedSql nothing;
    if (commit) {
        wires.emplace_back(nothing, ParamValues {});
        queued.push_back({ QByteArrayLiteral("COMMIT"), &wires.back(), Plan {} });
        inTransaction_ = false;
    }
    PGresult* failed = nullptr;
    std::vector<PGresult*> results = pipeline(queued, failed);
    if (failed) {
        // A statement that failed aborted the unit and the COMMIT behind it: the unit ends rolled back.
        if (commit && conn_ && PQtransactionStatus(conn_) == PQTRANS_INERROR)
            PQclear(PQexec(conn_, "ROLLBACK"));
        failWith(failed);
    }
    QVector<ResultSet> out;
    for (qsizetype i = 0; i < statements.size(); ++i)
        out.append(toResultSet(results[i], columns_.of(results[i], parsed[i])));
    for (PGresult* r : results)
        PQclear(r);
    return out;
}

namespace
{
// The setting a "SET LOCAL name TO value" command sets; empty for any other command.
QByteArray localSetting(const QByteArray& command)
{
    static const QByteArray prefix = QByteArrayLiteral("SET LOCAL ");
    if (!command.startsWith(prefix))
        return {};
    const qsizetype end = command.indexOf(' ', prefix.size());
    return end < 0 ? QByteArray() : command.mid(prefix.size(), end - prefix.size());
}
} // namespace

void PgConnection::deferStatement(const QString& sql)
{
    std::lock_guard lock(mutex_);
    QByteArray command = sql.toUtf8();
    // A setting deferred right after another value of itself replaces it: nothing ran between the two.
    const QByteArray setting = localSetting(command);
    if (!setting.isEmpty() && !deferred_.empty() && localSetting(deferred_.back()) == setting)
        deferred_.back() = std::move(command);
    else
        deferred_.push_back(std::move(command));
}

void PgConnection::flushDeferred()
{
    if (deferred_.empty())
        return;
    PGresult* r = sendPipelined({}, nullptr, {});
    if (!succeeded(r))
        failWith(r);
    PQclear(r);
}

void PgConnection::failWith(PGresult* r)
{
    QString message = QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
    if (message.isEmpty())
        message = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    if (message.isEmpty())
        message = connectionMessage();
    QString state = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
    PQclear(r);
    if (PQstatus(conn_) == CONNECTION_BAD) {
        // A session the server dropped gives no state of its own: it is a lost connection.
        if (state.isEmpty())
            state = QStringLiteral("08006");
        // The statement may have run: report it, but leave a usable session behind.
        try {
            resetSession();
        } catch (const DbError& e) {
            qCWarning(lcDb) << "reconnect failed:" << e.message();
        }
    }
    throw DbError(message, state);
}

ResultSet PgConnection::executeStatement(const QString& sql, const ParamValues& params)
{
    std::lock_guard lock(mutex_);
    // Every statement commits by itself: an explicit COMMIT would only make the server warn.
    if (conn_ && PQtransactionStatus(conn_) == PQTRANS_IDLE && ParameterParser::isCommit(sql))
        return {};
    return runUnlocked(sql, params);
}

ResultSet PgConnection::runUnlocked(const QString& sql, const ParamValues& params)
{
    const ParsedSql parsed = parsed_.get(sql);
    if (inTransaction_)
        failIfTransactionLost();
    else
        ensureAlive();
    PGresult* r = send(parsed, params);
    if (!succeeded(r))
        failWith(r);
    ResultSet result = toResultSet(r, columns_.of(r, parsed));
    PQclear(r);
    return result;
}

void PgConnection::executeScriptText(const QString& script)
{
    std::lock_guard lock(mutex_);
    if (inTransaction_) {
        failIfTransactionLost();
        flushDeferred();
    } else {
        ensureAlive();
    }
    PGresult* r = PQexec(conn_, script.toUtf8().constData());
    if (!succeeded(r))
        failWith(r);
    PQclear(r);
}

void PgConnection::reconnectSession()
{
    std::lock_guard lock(mutex_);
    resetSession();
}

// The server ended the session (or failWith replaced it) while a unit was open: what the unit
// wrote is gone, so its later statements fail rather than run in autocommit on a new session.
void PgConnection::failIfTransactionLost()
{
    if (!alive() || (!beginPending_ && PQtransactionStatus(conn_) == PQTRANS_IDLE))
        throw DbError(
            QStringLiteral("connection to the database lost inside a transaction"), QStringLiteral("08006"));
}

void PgConnection::runCommand(const char* command)
{
    if (!deferred_.empty()) {
        deferred_.emplace_back(command);
        flushDeferred();
        return;
    }
    PGresult* r = PQexec(conn_, command);
    if (!succeeded(r))
        failWith(r);
    PQclear(r);
}

// BEGIN goes with the unit's first statement; a unit that sends nothing costs nothing.
void PgConnection::beginTransaction()
{
    std::lock_guard lock(mutex_);
    ensureAlive();
    deferred_.assign(1, QByteArrayLiteral("BEGIN"));
    beginPending_ = true;
    inTransaction_ = true;
}

void PgConnection::commitTransaction()
{
    std::lock_guard lock(mutex_);
    inTransaction_ = false;
    if (beginPending_) {
        deferred_.clear();
        beginPending_ = false;
        return;
    }
    if (!alive()) {
        deferred_.clear();
        throw DbError(
            QStringLiteral("connection to the database lost inside a transaction"), QStringLiteral("08006"));
    }
    // A COMMIT of a transaction that already failed answers ROLLBACK without an error.
    if (PQtransactionStatus(conn_) != PQTRANS_INTRANS) {
        deferred_.clear();
        if (PQtransactionStatus(conn_) == PQTRANS_INERROR)
            runCommand("ROLLBACK");
        throw DbError(QStringLiteral("the transaction failed and was rolled back"), QStringLiteral("25P02"));
    }
    try {
        runCommand("COMMIT");
    } catch (...) {
        // a deferred release that failed leaves the transaction open and aborted
        if (conn_ && PQtransactionStatus(conn_) == PQTRANS_INERROR)
            PQclear(PQexec(conn_, "ROLLBACK"));
        throw;
    }
}

void PgConnection::rollbackTransaction()
{
    std::lock_guard lock(mutex_);
    inTransaction_ = false;
    deferred_.clear();
    if (std::exchange(beginPending_, false))
        return;
    if (!alive()) {
        resetSession(); // the next statement finds a usable session
        return;
    }
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE)
        runCommand("ROLLBACK");
}

bool PgConnection::isConnected() const
{
    std::lock_guard lock(mutex_);
    return conn_ && PQstatus(conn_) == CONNECTION_OK;
}

} // namespace platform::db
