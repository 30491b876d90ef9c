/*
 * Answers small questions put to the database, such as a company's name, a single column, a
 * sequence value or the server's clock, and works out the workstation's name and decodes hex text
 * without it. The query functions share no state: each builds a local Query, binds its values,
 * runs it and reads at most the first row. Values of mixed type go through one binding helper,
 * which sends numbers as locale-independent text. The key-list pair depends on call order, since
 * inserting adds to whatever rows a key already has and clearing is a separate call.
 */
#include "data/U_KAVRO.h"

#include "platform/Text.h"
#include "platform/db/Query.h"

#include <QStringDecoder>
#include <QSysInfo>
#include <stdexcept>

namespace
{

using platform::db::Query;

bool isNumber(const QVariant& value)
{
    // bool is left out on purpose of the list: InsereClausulaIn then rejects it, and bindAsText
    // sends it as its text form instead of as 0 or 1.
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// A value "converted to text" for the server to convert back to the column's type. Numbers use
// '.' whatever the process's decimal separator is, so the server reads them; dates are bound as
// dates, as text would depend on the session's date format.
void bindAsText(platform::db::Param& param, const QVariant& value)
{
    // Null is tested first, because a null variant can still carry a numeric or date type and
    // would otherwise be sent as 0 or an empty date. Fifteen significant digits keep 0.1 as "0.1"
    // rather than exposing its binary remainder.
    if (!value.isValid() || value.isNull())
        param.clear();
    else if (isNumber(value))
        param.setAsString(QString::number(value.toDouble(), 'g', 15));
    else if (value.typeId() == QMetaType::QDate)
        param.setAsDate(value.toDate());
    else if (value.typeId() == QMetaType::QDateTime)
        param.setAsDateTime(value.toDateTime());
    else
        param.setAsString(value.toString());
}

int hexDigit(char c)
{
    // Both letter cases are accepted; -1 marks any other character and is what ends the conversion
    // in HexParaTexto.
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Declared noreturn so that functions returning a value may end with a call to it.
[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

} // namespace

QString NomeEmpresa(double codigoEmpresa)
{
    // Handled before a Query exists, so this answer needs no database.
    if (codigoEmpresa <= 0)
        return QStringLiteral("<Todas>");
    Query query;
    query.setSql(
        QStringLiteral("select RAZAO_SOCIAL NOME from KAVRO_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"));
    query.paramByName(QStringLiteral("empresa")).setAsFloat(codigoEmpresa);
    query.open();
    return query.fieldByName(QStringLiteral("NOME")).asString().toUpper();
}

QImage LogotipoEmpresa()
{
    try {
        Query query;
        query.setSql(QStringLiteral("SELECT LOGOTIPO FROM KAVRO_FIS.EMPRESA"));
        query.addSql(QStringLiteral(" WHERE CODIGO_EMPRESA = get_empresa()"));
        query.open();
        if (query.isEmpty())
            return {};
        // A null column and bytes that QImage cannot decode both end as a null image, so callers
        // have a single case to test.
        const platform::db::Field logo = query.fieldByName(QStringLiteral("LOGOTIPO"));
        return logo.isNull() ? QImage() : QImage::fromData(logo.asBytes());
    } catch (...) {
        // The logo only decorates a report: without one the report still prints.
        return {};
    }
}

QString UsuarioBanco()
{
    Query query;
    // USER is a reserved word in SQL, hence the quotes around the alias.
    query.setSql(QStringLiteral("select db_user() \"USER\""));
    query.open();
    return query.fieldByName(QStringLiteral("USER")).asString();
}

QStringList BuscaCampoSql(
    const QString& tabela, const QString& campo, const QString& campoChave, const QString& condicao)
{
    // The parentheses around the condition keep an OR inside it from bypassing the key test: "A =
    // 1 OR B = 2" becomes "AND (A = 1 OR B = 2)".
    QStringList lines { QStringLiteral("SELECT ") + campo + QStringLiteral(" FROM ") + tabela
        + QStringLiteral(" WHERE ") + campoChave + QStringLiteral(" = :1") };
    if (!condicao.isEmpty())
        lines << QStringLiteral("AND (") + condicao + QStringLiteral(")");
    return lines;
}

QVariant BuscaCampo(const QString& tabela, const QString& campo, const QString& campoChave,
    const QString& condicao, const QVariant& valorChave)
{
    Query query;
    query.setSql(BuscaCampoSql(tabela, campo, campoChave, condicao));
    // The parameter's name is the digit from ":1". Binding through bindAsText lets one routine
    // serve number, text and date keys.
    bindAsText(query.paramByName(QStringLiteral("1")), valorChave);
    query.open();
    return query.isEmpty() ? QVariant() : query.field(0).value();
}

QVariant ValorConfiguracao(const QString& coluna)
{
    Query query;
    // A column name cannot be a bound parameter, so coluna becomes part of the statement and must
    // be the caller's own SQL text.
    query.setSql(QStringLiteral("SELECT ") + coluna + QStringLiteral(" FROM KAVRO.CONFIG_KAVRO"));
    query.open();
    return query.isEmpty() ? QVariant() : query.field(0).value();
}

QVariant EmpresaAtual()
{
    Query query;
    query.setSql(QStringLiteral("select get_empresa() EMPRESA"));
    query.open();
    return QVariant(static_cast<int>(query.fieldByName(QStringLiteral("EMPRESA")).asInteger()));
}

double ProximoSequencial(const QString& sequencia)
{
    // Trimmed once, so the lookup and the error message show the same name.
    const QString nome = platform::Trim(sequencia);
    try {
        Query query;
        query.setSql(QStringLiteral("SELECT nextval(:seq) SEQUENCIAL"));
        query.paramByName(QStringLiteral("seq")).setAsString(nome);
        query.open();
        const platform::db::Field valor = query.fieldByName(QStringLiteral("SEQUENCIAL"));
        // An empty name binds null, and nextval(null) answers null instead of failing.
        if (!valor.isNull())
            return valor.asFloat();
    } catch (...) {
    }
    // Reached by a null answer and by a swallowed exception alike. It stands outside the try block
    // because the catch-all would otherwise swallow this exception too.
    fail(QStringLiteral("Sequence ") + nome + QStringLiteral(" não existe!"));
}

QDateTime DataHoraServidor()
{
    Query query;
    query.setSql(QStringLiteral("SELECT sysdate() \"Data\""));
    query.open();
    return query.fieldByName(QStringLiteral("Data")).asDateTime();
}

void LimpaClausulaIn(int chave)
{
    Query query;
    query.setSql(QStringLiteral("DELETE FROM KAVRO.CLAUSULA_IN WHERE CHAVE = :Chave"));
    query.paramByName(QStringLiteral("Chave")).setAsInteger(chave);
    query.execSql();
}

void InsereClausulaIn(int chave, const QVariant& valor)
{
    QString coluna;
    // The type picks the column before the Query is built. Each text also closes the column list,
    // so the number 5 gives "INSERT INTO KAVRO.CLAUSULA_IN ( CHAVE , NUMERO ) VALUES ( :CHAVE ,
    // :DADOS )".
    if (!valor.isValid() || valor.isNull())
        fail(QStringLiteral("Tipo de dado inválido!"));
    else if (isNumber(valor))
        coluna = QStringLiteral("NUMERO ) ");
    else if (valor.typeId() == QMetaType::QDate || valor.typeId() == QMetaType::QDateTime)
        coluna = QStringLiteral("DATA )");
    else if (valor.typeId() == QMetaType::QString)
        coluna = QStringLiteral("CARACTER ) ");
    else
        fail(QStringLiteral("Tipo de dado inválido!"));
    Query query;
    query.setSql(QStringLiteral("INSERT INTO KAVRO.CLAUSULA_IN ( CHAVE , ") + coluna
        + QStringLiteral("VALUES ( :CHAVE , :DADOS )"));
    query.paramByName(QStringLiteral("CHAVE")).setAsInteger(chave);
    bindAsText(query.paramByName(QStringLiteral("DADOS")), valor);
    query.execSql();
}

QString EscolheNomeEstacao(const QString& clientName, const QString& nomeComputador)
{
    // The tests use the trimmed name, so four blanks count as empty and "PC1" is too short, but a
    // name that passes is returned with its blanks. The comparisons with the fixed names are
    // case-sensitive.
    const QString trimmed = platform::Trim(clientName);
    const bool unusable = trimmed.isEmpty() || trimmed == QLatin1String("Console")
        || trimmed == QLatin1String("MS Sans Serif") || trimmed.size() < 4
        || clientName.contains(QLatin1Char('?')) || clientName.contains(QChar(0x00FF));
    return (unusable ? nomeComputador : clientName).toUpper();
}

QString NomeComputadorDe(const QString& hostName)
{
    // "estacao01.rede.local" gives "estacao01"; a name without a dot is only cut to length.
    return hostName.section(QLatin1Char('.'), 0, 0).left(15);
}

QString NomeComputador()
{
    return NomeComputadorDe(QSysInfo::machineHostName());
}

QString NomeEstacao()
{
    // The variable's bytes as the session set them: UTF-8 when valid, otherwise 8-bit text, so that
    // a stray 0xFF byte reads as "ÿ" as it does on the client.
    const QByteArray raw = qgetenv("ClientName");
    // Decoding takes place when the result is converted to QString, so hasError() has to be asked
    // after that line.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString clientName = utf8(raw);
    if (utf8.hasError())
        clientName = QString::fromLatin1(raw);
    return EscolheNomeEstacao(clientName, NomeComputador());
}

void RegistraUsoLayout(const QString& alias, double idLayout)
{
    Query query(alias);
    query.setSql(QStringLiteral("select setar_data_utilizacao(:id_layout_exp)"));
    query.paramByName(QStringLiteral("ID_LAYOUT_EXP")).setAsFloat(idLayout);
    // The work is done by the server function that the select calls, so the query is opened
    // although its result is not read.
    query.open();
}

QString HexParaTexto(const QString& hex)
{
    // "41004200" becomes the bytes 41 00 42 00 and then "AB". Characters outside Latin-1 turn into
    // "?", which is no hex digit and ends the conversion. An odd last digit, and later an odd last
    // byte, is dropped.
    const QByteArray digits = hex.toLatin1();
    QByteArray bytes;
    bytes.reserve(digits.size() / 2);
    for (qsizetype i = 0; i + 1 < digits.size(); i += 2) {
        const int high = hexDigit(digits[i]);
        const int low = hexDigit(digits[i + 1]);
        if (high < 0 || low < 0)
            break;
        bytes.append(static_cast<char>(high << 4 | low));
    }
    // The casts to uchar stop sign extension: with a signed char, the bytes E9 00 would otherwise
    // give 0xFFE9 instead of 0x00E9.
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(
            static_cast<char16_t>(static_cast<uchar>(bytes[i]) | static_cast<uchar>(bytes[i + 1]) << 8)));
    return text;
}
