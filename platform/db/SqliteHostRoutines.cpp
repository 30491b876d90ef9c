/*
 * Gives a SQLite connection the SQL functions that the host's statements, views and triggers call,
 * such as sequences, session variables, padding and date formatting. registerHostRoutines() walks
 * the routines table and hands each entry the same Session as user data, so the functions of one
 * connection share their state through sessionOf(). Routines that need tables run a nested
 * Statement on the calling connection; when it fails, it has already set the outer function's
 * error and the routine just returns. The Session is counted by reference and goes away with the
 * last function registered on it.
 */
#include "platform/db/SqliteHostRoutines.h"

#include "platform/db/SqliteNumberList.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QString>
#include <atomic>
#include <cmath>
#include <map>
#include <optional>
#include <sqlite3.h>
#include <string>

namespace platform::db
{

namespace
{

// What currentUser() falls back to when kavro.usuario_banco cannot be read, has no row or holds a
// null.
constexpr auto defaultUser = "KAVRO";

// The session state of one connection: what the host keeps in package variables.
struct Session {
    // One for each registered function, plus one that registerHostRoutines() holds while it
    // registers them.
    std::atomic<int> references { 0 };
    double empresa = 1;
    double cancelandoImpressao = 0;
    // Unset and empty both read as null through get_motivo_nao_impressao.
    std::optional<std::string> motivoNaoImpressao;
    sqlite3_int64 id = 0;
    std::map<std::string, sqlite3_int64> lastValues; // by sequence, what nextval gave this session
};

// The destructor callback SQLite runs for each registered function, when the connection closes,
// the function is replaced or its registration fails. Only the last call deletes the session, as
// the other functions still point to it.
void release(void* p)
{
    auto* session = static_cast<Session*>(p);
    if (--session->references == 0)
        delete session;
}

Session& sessionOf(sqlite3_context* ctx)
{
    return *static_cast<Session*>(sqlite3_user_data(ctx));
}

// A statement run from inside a routine, on the raw handle of the statement that called it.
class Statement
{
public:
    Statement(sqlite3_context* ctx, const char* sql)
        : ctx_(ctx)
        , db_(sqlite3_context_db_handle(ctx))
    {
        // A failed prepare is only remembered here. The binds then do nothing and step() reports
        // it, so calls can be chained without a check in between.
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            failed_ = true;
    }
    // Finalizing a null statement does nothing, so a failed prepare needs no case of its own.
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, sqlite3_value* value)
    {
        if (!failed_)
            sqlite3_bind_value(stmt_, index, value);
        return *this;
    }
    Statement& bind(int index, const std::string& text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as the result of now()
        // may be passed.
        if (!failed_)
            sqlite3_bind_text(stmt_, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, double value)
    {
        if (!failed_)
            sqlite3_bind_double(stmt_, index, value);
        return *this;
    }

    // One step; false (with the error already reported to the caller) on failure.
    bool step()
    {
        if (failed_) {
            reportError();
            return false;
        }
        const int rc = sqlite3_step(stmt_);
        // SQLITE_DONE is a success as well: a query that matched nothing returns true with
        // hasRow() false, and the caller decides what that means.
        hasRow_ = rc == SQLITE_ROW;
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            reportError();
            return false;
        }
        return true;
    }
    bool hasRow() const { return hasRow_; }
    // The value belongs to the statement and lasts until its next step or its end, so it must be
    // read or copied while the Statement lives.
    sqlite3_value* column(int index) const { return sqlite3_column_value(stmt_, index); }
    int changes() const { return sqlite3_changes(db_); }

private:
    // sqlite3_result_error() copies the message, so a later call on the same handle cannot change
    // it.
    void reportError() { sqlite3_result_error(ctx_, sqlite3_errmsg(db_), -1); }

    sqlite3_context* ctx_;
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    bool failed_ = false;
    bool hasRow_ = false;
};

// Null comes back as an empty string; a routine that must tell the two apart checks the value's
// type first.
std::string textOf(sqlite3_value* value)
{
    // Fetched before the byte count, because this call may convert the value to UTF-8 text and the
    // count has to be that of the converted text.
    const unsigned char* text = sqlite3_value_text(value);
    return text ? std::string(reinterpret_cast<const char*>(text), size_t(sqlite3_value_bytes(value)))
                : std::string();
}

void resultText(sqlite3_context* ctx, const std::string& text)
{
    sqlite3_result_text(ctx, text.data(), int(text.size()), SQLITE_TRANSIENT);
}

// Returns whole numbers as integers, so 5.0 reads as 5 and not as "5.0" once it becomes text. The
// bound lies just below 2^53 (about 9.007e15), up to which a double holds every integer exactly;
// fractions and larger values stay doubles.
void resultNumber(sqlite3_context* ctx, double value)
{
    if (std::floor(value) == value && std::fabs(value) < 9.0e15)
        sqlite3_result_int64(ctx, sqlite3_int64(value));
    else
        sqlite3_result_double(ctx, value);
}

// Local time of this machine. The default format is the one SQLite's own date functions accept and
// toChar() tries first.
std::string now(const char* format = "yyyy-MM-dd HH:mm:ss")
{
    return QDateTime::currentDateTime().toString(QString::fromLatin1(format)).toStdString();
}

std::string currentUser(sqlite3_context* ctx)
{
    // Works without Statement, which would turn an unreadable table into an error of the calling
    // function; here that case keeps the default user.
    sqlite3_stmt* stmt = nullptr;
    std::string user = defaultUser;
    if (sqlite3_prepare_v2(sqlite3_context_db_handle(ctx), "select usuario from kavro.usuario_banco limit 1",
            -1, &stmt, nullptr)
            == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
        user = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    // Only after the name was copied into user, since the column's text is freed with the
    // statement.
    sqlite3_finalize(stmt);
    return QString::fromStdString(user).toUpper().toStdString();
}

// A sequence's name as nextval and currval take it: folded to lower case, as unquoted identifiers are.
std::string sequenceName(sqlite3_value* value)
{
    // Surrounding blanks go too, so " Kavro_Pcp.SQ_X " and "kavro_pcp.sq_x" lead to the same row
    // and the same key in lastValues. The table has to hold its names in lower case to be found.
    return QString::fromStdString(textOf(value)).trimmed().toLower().toStdString();
}

// nextval('schema.name')
void nextval(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const std::string name = sequenceName(argv[0]);
    // Advancing and reading are one statement, so no other connection can take the same number in
    // between. valor holds the last number given out: with valor 41 and incremento 1 the row
    // becomes 42 and 42 is returned. As an ordinary row change it is undone if the surrounding
    // transaction rolls back, while lastValues keeps the number.
    Statement s(
        ctx, "update kavro_pcp.sequencias set valor = valor + incremento where nome = ?1 returning valor");
    // One step is enough: SQLite makes all changes of an UPDATE before it hands out the first
    // RETURNING row.
    if (!s.bind(1, name).step())
        return;
    if (!s.hasRow()) {
        const std::string message = "sequence \"" + name + "\" does not exist";
        sqlite3_result_error(ctx, message.c_str(), -1);
        return;
    }
    sessionOf(ctx).lastValues[name] = sqlite3_value_int64(s.column(0));
    sqlite3_result_value(ctx, s.column(0));
}

// currval('schema.name'): the value nextval last gave this connection, as a session's on the server.
void currval(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const std::string name = sequenceName(argv[0]);
    // Only the map is read, not the table: after nextval gave 42 here and another connection took
    // 43, this still answers 42.
    const auto& last = sessionOf(ctx).lastValues;
    const auto it = last.find(name);
    if (it == last.end()) {
        const std::string message = "currval of sequence \"" + name + "\" is not yet defined in this session";
        sqlite3_result_error(ctx, message.c_str(), -1);
        return;
    }
    sqlite3_result_int64(ctx, it->second);
}

void sysdate(sqlite3_context* ctx, int, sqlite3_value**)
{
    resultText(ctx, now());
}

// The server's day plus a number of days, at 00:00.
void dataServidor(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // A negative number gives a past day. The conversion to integer cuts fractions, so 1.9 counts
    // as one day, and takes null as 0, which is today.
    const QDate day = QDate::currentDate().addDays(sqlite3_value_int64(argv[0]));
    resultText(ctx, day.toString(QStringLiteral("yyyy-MM-dd 00:00:00")).toStdString());
}

void dbUser(sqlite3_context* ctx, int, sqlite3_value**)
{
    resultText(ctx, currentUser(ctx));
}

void getEmpresa(sqlite3_context* ctx, int, sqlite3_value**)
{
    resultNumber(ctx, sessionOf(ctx).empresa);
}

void setEmpresa(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Refused because sqlite3_value_double() would read null as 0 and silently switch the session
    // to company 0.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_error(ctx, "set_empresa: company code is null", -1);
        return;
    }
    sessionOf(ctx).empresa = sqlite3_value_double(argv[0]);
    resultNumber(ctx, sessionOf(ctx).empresa);
}

void setNlsParameters(sqlite3_context* ctx, int, sqlite3_value**)
{
    // Accepts the call and changes nothing, so host statements that contain it still run.
    sqlite3_result_null(ctx);
}

// The lot choice's lock (HostSchemaUpgrade.h): a unit here holds the whole database already.
void travaLoteSeparacao(sqlite3_context* ctx, int, sqlite3_value**)
{
    // Answers 1 whatever the arguments are. The hold on the database comes from the BEGIN
    // IMMEDIATE in SqliteConnection::beginTransaction().
    sqlite3_result_int(ctx, 1);
}

void sessaoId(sqlite3_context* ctx, int, sqlite3_value**)
{
    sqlite3_result_int64(ctx, sessionOf(ctx).id);
}

void setarDataUtilizacao(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Without coalesce a null counter would stay null, as null + 1 is null; with it the first use
    // gives 1. An id that matches no row changes nothing and still answers null.
    Statement s(ctx,
        "update kavro_ven.layout_exp set data_utilizacao = ?2, "
        "qtde_utilizacao = coalesce(qtde_utilizacao, 0) + 1 where id_layout_exp = ?1");
    if (s.bind(1, argv[0]).bind(2, now()).step())
        sqlite3_result_null(ctx);
}

void mensagemErro(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Searches for the stored fragments that occur in the message, with case respected, and takes
    // the longest; the lowest id settles a tie. If both "unique" and "unique_pedido" are stored
    // and occur in the message, the second one supplies the translation.
    Statement s(ctx,
        "select mensagem from kavro.traducao_erro where instr(?1, trecho) > 0 "
        "order by length(trecho) desc, id_traducao_erro limit 1");
    if (!s.bind(1, argv[0]).step())
        return;
    // Without a match the message comes back unchanged, a null one as null.
    sqlite3_result_value(ctx, s.hasRow() ? s.column(0) : argv[0]);
}

// Runs a statement whose ?1 is the current user, in upper case as currentUser() returns it, and
// answers with the number of rows changed.
void runForUser(sqlite3_context* ctx, const char* sql)
{
    Statement s(ctx, sql);
    if (s.bind(1, currentUser(ctx)).step())
        sqlite3_result_int64(ctx, s.changes());
}

void gravaInconsistencia(sqlite3_context* ctx, int, sqlite3_value**)
{
    // The pending rows are copied and stay where they are until zera_inconsistencia deletes them;
    // a second call before that selects the same rows again.
    runForUser(ctx,
        "insert into kavro_fis.inconsistencia_contabilizacao "
        "(codigo_empresa, data, chave, especie, documento, descricao_erro) "
        "select codigo_empresa, data, chave, especie, documento, descricao_erro "
        "from kavro_fis.inconsistencia_pendente where usuario = ?1");
}

void zeraInconsistencia(sqlite3_context* ctx, int, sqlite3_value**)
{
    runForUser(ctx, "delete from kavro_fis.inconsistencia_pendente where usuario = ?1");
}

// Latest production-control state of an order; nullopt after an error already reported.
std::optional<std::string> historico(sqlite3_context* ctx, sqlite3_value* idTabelaPcp, bool& found)
{
    // The latest state is the one with the highest id, not the newest date. An order without
    // history gives an empty string with found false, a row with a null state gives an empty
    // string with found true, and only an error gives nullopt.
    Statement s(ctx,
        "select situacao from kavro_pcp.historico_horas_tabela_pcp where id_tabela_pcp = ?1 "
        "order by id_historico_horas_tabela_pcp desc limit 1");
    if (!s.bind(1, idTabelaPcp).step())
        return std::nullopt;
    found = s.hasRow();
    return found ? textOf(s.column(0)) : std::string();
}

void situacaoHistorico(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    bool found = false;
    const auto situacao = historico(ctx, argv[0], found);
    if (!situacao)
        return;
    // No history answers null, while a row whose state is null answers an empty text.
    if (found)
        resultText(ctx, *situacao);
    else
        sqlite3_result_null(ctx);
}

void situacaoTabelaPcp(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    bool found = false;
    const auto situacao = historico(ctx, argv[0], found);
    if (!situacao)
        return;
    // An order without history arrives as an empty string and so ends in the last branch, as does
    // any letter not listed here.
    if (*situacao == "A" || *situacao == "S")
        resultText(ctx, "Iniciada");
    else if (*situacao == "P")
        resultText(ctx, "Pausada");
    else if (*situacao == "F")
        resultText(ctx, "Finalizada");
    else
        resultText(ctx, "Não Iniciada");
}

void visualizaOpTurno(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Counts the shifts of the order on the line and, among them, those that cover the present
    // time. The start is included and the end is not. A start later than the end means a shift
    // over midnight: 22:00 to 06:00 covers 23:30 (after the start) and 05:59 (before the end), but
    // not 06:00. Equal start and end cover nothing. Times are compared as text, so the stored
    // hours need their leading zero.
    Statement s(ctx,
        "select count(*), coalesce(sum(case when (hora_inicio <= hora_fim and ?3 >= hora_inicio "
        "and ?3 < hora_fim) or (hora_inicio > hora_fim and (?3 >= hora_inicio or ?3 < hora_fim)) "
        "then 1 else 0 end), 0) from kavro_pcp.tabela_pcp_turno "
        "where id_tabela_pcp = ?1 and id_linha_producao = ?2");
    if (!s.bind(1, argv[0]).bind(2, argv[1]).bind(3, now("HH:mm")).step())
        return;
    // The aggregate query yields one row even when nothing matches, so hasRow() need not be asked.
    // No shifts at all gives null, which differs from 0: shifts exist, but none covers this
    // moment.
    if (sqlite3_value_int64(s.column(0)) == 0)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_int64(ctx, sqlite3_value_int64(s.column(1)) > 0 ? 1 : 0);
}

void pesoBrutoProduto(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    Statement s(ctx,
        "select coalesce(peso_bruto_peca, 0) * coalesce(?2, 0) from kavro_ven.produto "
        "where codigo_produto = ?1");
    // The code is bound as text whatever type the caller passed, so the number 123 is looked up as
    // "123".
    if (!s.bind(1, textOf(argv[0])).bind(2, argv[1]).step())
        return;
    // An unknown product weighs 0, as does a product or a quantity that is null in the query.
    resultNumber(ctx, s.hasRow() ? sqlite3_value_double(s.column(0)) : 0.0);
}

void etiquetaLote(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Putting "000" in front and taking the last three characters pads the number: 7 becomes
    // "0007" and then "007". The cast drops the ".0" of a number stored as a real. A null number
    // or date makes the whole label null, because || with null is null.
    Statement s(ctx,
        "select 'LOTE ' || substr('000' || cast(sequencia_lote as integer), -3) || ' - ' "
        "|| strftime('%d/%m/%Y', data_lote) from kavro_pcp.lote_separacao "
        "where id_lote_separacao = ?1");
    if (!s.bind(1, argv[0]).step())
        return;
    if (s.hasRow())
        sqlite3_result_value(ctx, s.column(0));
    else
        sqlite3_result_null(ctx);
}

void setarPortaSerialBalanca(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    Statement s(
        ctx, "update kavro_pcp.parametro_balanca_item set porta = ?2 where id_parametro_balanca_item = ?1");
    // An unknown id updates no row and still answers null; only an SQL error is reported.
    if (s.bind(1, argv[0]).bind(2, argv[1]).step())
        sqlite3_result_null(ctx);
}

// The seventeen arguments in the order the label thread passes them; returns the movement id.
void incluirContaCorrenteLote(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // Drawn through the SQL function on the same connection, so the new id is also what currval
    // gives this session for the sequence afterwards.
    Statement id(ctx, "select nextval('kavro_pcp.sq_conta_corrente_lote')");
    if (!id.step())
        return;
    const double idMovimento = sqlite3_value_double(id.column(0));
    Statement s(ctx,
        "insert into kavro_pcp.conta_corrente_lote (id_lote_entrada, id_lote_saida, id_pallet, "
        "id_ordem_venda, id_nota_fiscal, id_requisicao, sequencial_produto, codigo_almoxarifado, "
        "numero_caixa, data_producao, peso, id_lote_entrada_origem, tipo_movimento, "
        "especie_movimento, observacao, entrada, estorno, id_conta_corrente_lote, data_criacao, "
        "usuario_criacao) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
        "?16, coalesce(?17, 0), ?18, ?19, ?20)");
    // The routine is registered with exactly 17 arguments, which fill ?1 to ?17 and leave ?18 to
    // ?20 for the id, the time and the user. A new argument would shift those three as well as the
    // table entry.
    for (int i = 0; i < argc; ++i)
        s.bind(i + 1, argv[i]);
    if (s.bind(18, idMovimento).bind(19, now()).bind(20, currentUser(ctx)).step())
        resultNumber(ctx, idMovimento);
}

void setCancelandoImpressao(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Null is stored as 0 here, where set_empresa refuses it.
    sessionOf(ctx).cancelandoImpressao = sqlite3_value_double(argv[0]);
    resultNumber(ctx, sessionOf(ctx).cancelandoImpressao);
}

void getCancelandoImpressao(sqlite3_context* ctx, int, sqlite3_value**)
{
    resultNumber(ctx, sessionOf(ctx).cancelandoImpressao);
}

void getMotivoNaoImpressao(sqlite3_context* ctx, int, sqlite3_value**)
{
    const auto& motivo = sessionOf(ctx).motivoNaoImpressao;
    if (motivo && !motivo->empty())
        resultText(ctx, *motivo);
    else
        sqlite3_result_null(ctx);
}

void setMotivoNaoImpressao(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto& motivo = sessionOf(ctx).motivoNaoImpressao;
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        motivo.reset();
    else
        motivo = textOf(argv[0]);
    // Answers through the getter, so setting an empty text returns null just as a later read
    // would.
    getMotivoNaoImpressao(ctx, 0, nullptr);
}

// lpad/rpad as PostgreSQL has them: pad to a length in characters, cutting longer texts.
void pad(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool left)
{
    // A null in any argument makes the result null, so this runs before textOf() can turn it into
    // an empty string.
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    // Converted to QString so that lengths count letters and not UTF-8 bytes: "Ç" is one, not two.
    const QString text = QString::fromStdString(textOf(argv[0]));
    // A negative length counts as 0 and gives an empty text.
    const qsizetype length = qMax<sqlite3_int64>(0, sqlite3_value_int64(argv[1]));
    const QString fill = argc > 2 ? QString::fromStdString(textOf(argv[2])) : QStringLiteral(" ");
    // Cutting keeps the left part for lpad too: lpad('12345', 3) gives "123". An empty fill must
    // leave here, as the loop below would never end with it.
    if (text.size() >= length || fill.isEmpty()) {
        resultText(ctx, text.left(length).toStdString());
        return;
    }
    QString padding;
    // Adds whole fills until there is enough and then cuts the surplus: lpad('7', 6, 'ab') needs 5
    // characters, builds "ababab", cuts it to "ababa" and returns "ababa7".
    while (padding.size() < length - text.size())
        padding += fill;
    padding.truncate(length - text.size());
    resultText(ctx, (left ? padding + text : text + padding).toStdString());
}

void lpad(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    pad(ctx, argc, argv, true);
}

void rpad(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    pad(ctx, argc, argv, false);
}

// to_char of a date-time with the usual format elements (YYYY, YY, MM, DD, HH24, HH, MI, SS);
// anything else is copied as it stands.
void toChar(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString text = QString::fromStdString(textOf(argv[0]));
    QDateTime value = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The second try accepts ISO forms, such as a "T" between date and time or a date alone, which
    // counts as 00:00.
    if (!value.isValid())
        value = QDateTime::fromString(text, Qt::ISODate);
    if (!value.isValid()) {
        sqlite3_result_error(ctx, "to_char: not a date-time", -1);
        return;
    }
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    const QDate d = value.date();
    const QTime t = value.time();
    // Hours 0 and 12 both show as 12, and 15 shows as 3.
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    // The loop below takes the first element that fits, so longer ones must come before those they
    // begin with: if HH stood before HH24, "HH24" would give the 12-hour value followed by a
    // literal "24".
    const std::pair<QLatin1String, QString> elements[] = {
        { QLatin1String("YYYY"), QString::number(d.year()) },
        { QLatin1String("HH24"), two(t.hour()) },
        { QLatin1String("HH12"), two(hour12) },
        { QLatin1String("YY"), two(d.year() % 100) },
        { QLatin1String("MM"), two(d.month()) },
        { QLatin1String("DD"), two(d.day()) },
        { QLatin1String("HH"), two(hour12) },
        { QLatin1String("MI"), two(t.minute()) },
        { QLatin1String("SS"), two(t.second()) },
    };
    const QString format = QString::fromStdString(textOf(argv[1]));
    QString out;
    // Each round consumes one element or copies one character, so i moves on every time. "HH24:MI"
    // at 14:05 gives "14", then the colon as it stands, then "05".
    for (qsizetype i = 0; i < format.size();) {
        bool matched = false;
        for (const auto& [element, text] : elements) {
            // Near the end mid() returns fewer characters, which cannot equal a longer element, so
            // no bounds check is needed.
            if (format.mid(i, element.size()).compare(element, Qt::CaseInsensitive) == 0) {
                out += text;
                i += element.size();
                matched = true;
                break;
            }
        }
        if (!matched)
            out += format[i++];
    }
    resultText(ctx, out.toStdString());
}

// chr(n) as PostgreSQL has it: the character with that code.
void chr(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto code = char32_t(sqlite3_value_int64(argv[0]));
    // fromUcs4() takes a whole code point, so 199 gives "Ç" and codes above 65535 become a
    // surrogate pair before the conversion to UTF-8.
    resultText(ctx, QString::fromUcs4(&code, 1).toStdString());
}

// SQLite's own upper and lower fold ASCII only; the host database folds every letter, so a
// case-insensitive search finds "AÇÚCAR" for "açúcar" on both backends.
void foldCase(sqlite3_context* ctx, sqlite3_value* value, bool upper)
{
    if (sqlite3_value_type(value) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString text = QString::fromStdString(textOf(value));
    resultText(ctx, (upper ? text.toUpper() : text.toLower()).toStdString());
}

void upper(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    foldCase(ctx, argv[0], true);
}

void lower(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    foldCase(ctx, argv[0], false);
}

struct Routine {
    const char* name;
    int arguments;
    void (*function)(sqlite3_context*, int, sqlite3_value**);
    int flags = 0; // SQLITE_DETERMINISTIC for those an index may use
};

// SQLite picks a function by name and argument count, which is why lpad and rpad stand here twice.
// The upper and lower entries replace the built-in ones on this connection. A routine that reads
// the clock, the session or a table must not be marked SQLITE_DETERMINISTIC, since its result can
// change for the same arguments.
constexpr Routine routines[] = {
    { "nextval", 1, nextval },
    { "currval", 1, currval },
    { "sysdate", 0, sysdate },
    { "data_servidor", 1, dataServidor },
    { "db_user", 0, dbUser },
    { "get_empresa", 0, getEmpresa },
    { "set_empresa", 1, setEmpresa },
    { "set_nls_parameters", 0, setNlsParameters },
    { "sessao_id", 0, sessaoId },
    { "setar_data_utilizacao", 1, setarDataUtilizacao },
    { "mensagem_erro", 1, mensagemErro },
    { "grava_inconsistencia", 0, gravaInconsistencia },
    { "zera_inconsistencia", 0, zeraInconsistencia },
    { "situacao_historico", 1, situacaoHistorico },
    { "situacao_tabela_pcp", 1, situacaoTabelaPcp },
    { "visualizaopturno", 3, visualizaOpTurno },
    { "peso_bruto_produto", 2, pesoBrutoProduto },
    { "etiqueta_lote", 1, etiquetaLote },
    { "trava_lote_separacao", 2, travaLoteSeparacao },
    { "setar_porta_serial_balanca", 2, setarPortaSerialBalanca },
    { "incluir_conta_corrente_lote", 17, incluirContaCorrenteLote },
    { "set_cancelando_impressao", 1, setCancelandoImpressao },
    { "get_cancelando_impressao", 0, getCancelandoImpressao },
    { "set_motivo_nao_impressao", 1, setMotivoNaoImpressao },
    { "get_motivo_nao_impressao", 0, getMotivoNaoImpressao },
    { "lpad", 2, lpad },
    { "lpad", 3, lpad },
    { "rpad", 2, rpad },
    { "rpad", 3, rpad },
    { "to_char", 2, toChar },
    { "chr", 1, chr },
    { "upper", 1, upper, SQLITE_DETERMINISTIC },
    { "lower", 1, lower, SQLITE_DETERMINISTIC },
};

} // namespace

// SqliteConnection::connect() calls this each time it opens the files, after the schemas are
// attached. A reconnect therefore starts with a new Session: a new id, company 1 and no currval
// until nextval runs again.
void registerHostRoutines(sqlite3* db)
{
    // The schema's views, triggers and defaults call these routines; the schema is our own, so
    // it is trusted even where SQLite is built to distrust schemas by default.
    sqlite3_exec(db, "PRAGMA trusted_schema = ON", nullptr, nullptr, nullptr);
    auto* session = new Session;
    // A random id keeps this connection's key lists apart from any other connection's, also
    // from one that used the same data folder before.
    session->id = sqlite3_int64(QRandomGenerator::global()->generate64() >> 2) + 1;
    // This function's own reference. Without it, a failure of the first registration would bring
    // the count to 0 and delete the session while the loop still uses it.
    session->references = 1;
    for (const Routine& r : routines) {
        ++session->references;
        // On failure SQLite calls release() itself.
        sqlite3_create_function_v2(
            db, r.name, r.arguments, SQLITE_UTF8 | r.flags, session, r.function, nullptr, nullptr, release);
    }
    // From here on the registered functions alone keep the session alive; had none been
    // registered, this call would delete it.
    release(session);
    registerNumberList(db);
}

} // namespace platform::db
