/*
 * Builds the condition and the bound values for a search on one field. condicaoBusca() leads: for
 * a date column it first tries PredicadoData(), which compares real dates, and otherwise it joins
 * expressaoCampo() with the operator and word from Predicado(). Field names are quoted and
 * operators are matched against fixed names, so the word itself travels only as a bound value.
 */
#include "dialogs/PesquisaSql.h"

#include "platform/Format.h"
#include "platform/Text.h"

namespace pesquisa
{

namespace
{
const QStringList comparacoes = { QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="),
    QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("<>") };
} // namespace

Condicao Predicado(const QString& operador, const QString& valor)
{
    // The wildcards go into the bound value, not into the SQL: "Iniciado" with " Ana " gives "LIKE
    // :PESQUISA" bound to "Ana%".
    const QString palavra = platform::Trim(valor);
    const QString marcador = QLatin1Char(':') + parametro;
    if (operador == QLatin1String("Contendo"))
        return { QStringLiteral("LIKE ") + marcador, QLatin1Char('%') + palavra + QLatin1Char('%') };
    if (operador == QLatin1String("Iniciado"))
        return { QStringLiteral("LIKE ") + marcador, palavra + QLatin1Char('%') };
    if (operador == QLatin1String("Finalizado"))
        return { QStringLiteral("LIKE ") + marcador, QLatin1Char('%') + palavra };
    // The operator becomes part of the SQL text, so anything outside the list is refused with an
    // exception.
    if (!comparacoes.contains(operador))
        throw std::invalid_argument("unknown search operator");
    return { operador + QLatin1Char(' ') + marcador, palavra };
}

QString identificador(const QString& nome)
{
    QString texto = nome;
    return QLatin1Char('"') + texto.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString expressaoCampo(const QString& campo, Caixa caixa, bool comoTexto, bool data)
{
    QString expressao = identificador(campo);
    // Upper and Lower need text, so those modes cast the column even for "=". For NOME in upper
    // case the result is Upper(CAST("NOME" AS VARCHAR(4000))); a plain comparison in Identico
    // leaves the column uncast.
    if (comoTexto || caixa != Caixa::Identico)
        expressao = data ? textoData(campo) : QStringLiteral("CAST(%1 AS VARCHAR(4000))").arg(expressao);
    if (caixa == Caixa::Maiusculas)
        return QStringLiteral("Upper(%1)").arg(expressao);
    if (caixa == Caixa::Minusculas)
        return QStringLiteral("Lower(%1)").arg(expressao);
    return expressao;
}

QString palavraNaCaixa(const QString& palavra, Caixa caixa)
{
    // The word must get the same case that expressaoCampo() gives the field, or the two sides
    // would not match.
    return caixa == Caixa::Maiusculas ? palavra.toUpper()
        : caixa == Caixa::Minusculas  ? palavra.toLower()
                                      : palavra;
}

QString textoData(const QString& campo)
{
    // SQLite keeps 'YYYY-MM-DD HH:MM:SS'; PostgreSQL writes a timestamp so and a date without time.
    const QString iso = QStringLiteral("CAST(%1 AS VARCHAR(4000))").arg(identificador(campo));
    // Positions in substr start at 1: from "2026-01-31 08:30:15" it takes 31, 01, 2026 and the
    // time from 12 on, giving "31/01/2026 08:30:15". A missing or midnight time leaves just the
    // day.
    return QStringLiteral("(substr(%1, 9, 2) || '/' || substr(%1, 6, 2) || '/' || substr(%1, 1, 4) || "
                          "CASE WHEN substr(%1, 12, 8) IN ('', '00:00:00') THEN '' "
                          "ELSE ' ' || substr(%1, 12, 8) END)")
        .arg(iso);
}

std::optional<CondicaoData> PredicadoData(
    const QString& operador, const QString& campo, const QString& palavra)
{
    if (!comparacoes.contains(operador))
        return std::nullopt;
    // One part is a day alone, two are a day and a time; repeated spaces between them do not
    // count.
    const QStringList partes = platform::Trim(palavra).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (partes.isEmpty() || partes.size() > 2)
        return std::nullopt;
    const std::optional<QDate> dia = platform::Format::instance().tryStrToDate(partes.first());
    if (!dia)
        return std::nullopt;
    const QString f = identificador(campo);
    const QString ini = QLatin1Char(':') + parametro;
    if (partes.size() == 2) {
        QTime hora = QTime::fromString(partes.at(1), QStringLiteral("H:mm:ss"));
        if (!hora.isValid())
            hora = QTime::fromString(partes.at(1), QStringLiteral("H:mm"));
        if (!hora.isValid())
            return std::nullopt;
        // With a time the word stands for one instant, so one parameter is enough and the end
        // stays invalid, which condicaoBusca() turns into a null value.
        return CondicaoData { QStringLiteral("%1 %2 %3").arg(f, operador, ini), QDateTime(*dia, hora), {} };
    }
    const QString fim = QLatin1Char(':') + parametroFim;
    const auto compara = [&f](const char* op, const QString& valor) {
        return f + QLatin1Char(' ') + QLatin1String(op) + QLatin1Char(' ') + valor;
    };
    // A day alone is the range from its midnight up to, but not including, the next one: "=" on
    // 31/01/2026 asks for >= 31/01 00:00 and < 01/02 00:00. So ">" starts at the end bound and
    // "<=" stops before it.
    QString sql;
    if (operador == QLatin1String("="))
        sql = QStringLiteral("(%1 AND %2)").arg(compara(">=", ini), compara("<", fim));
    else if (operador == QLatin1String("<>"))
        sql = QStringLiteral("(%1 OR %2)").arg(compara("<", ini), compara(">=", fim));
    else if (operador == QLatin1String("<"))
        sql = compara("<", ini);
    else if (operador == QLatin1String(">="))
        sql = compara(">=", ini);
    else if (operador == QLatin1String(">"))
        sql = compara(">=", fim);
    else
        sql = compara("<", fim); // "<="
    const QDateTime inicio(*dia, QTime(0, 0));
    return CondicaoData { sql, inicio, inicio.addDays(1) };
}

Busca condicaoBusca(
    const QString& campo, bool data, const QString& operador, const QString& palavra, Caixa caixa)
{
    if (data) {
        // Without a result, as for "Contendo" with "01/2026", the search goes on below and
        // compares the text from textoData() with "%01/2026%".
        if (const std::optional<CondicaoData> porData = PredicadoData(operador, campo, palavra))
            return { porData->sql, porData->inicio,
                porData->fim.isValid() ? QVariant(porData->fim) : QVariant() };
    }
    const Condicao condicao = Predicado(operador, palavraNaCaixa(palavra, caixa));
    // A condition that begins with LIKE needs the field as text, which is what the third argument
    // asks for.
    return { expressaoCampo(campo, caixa, condicao.sql.startsWith(QLatin1String("LIKE")), data)
            + QLatin1Char(' ') + condicao.sql,
        condicao.valor, {} };
}

// The prefix has to open the parenthesis that ") T " closes after the SELECT.
QStringList moldura(const QString& prefixo, const QString& sql)
{
    // Every subquery in FROM needs an alias on PostgreSQL.
    return { prefixo, sql, QStringLiteral(") T "), marcaWhere, marcaOrderBy };
}

} // namespace pesquisa
