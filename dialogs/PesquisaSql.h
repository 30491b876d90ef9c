#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// The pieces of SQL the search dialogs write around the caller's SELECT. The searched word is
// always a bound parameter, never SQL text.
namespace pesquisa
{

enum class Caixa { Maiusculas, Minusculas, Identico };

struct Condicao {
    QString sql; // what follows the field, with the parameter :PESQUISA
    QString valor; // the value bound to it
};

// A date column compared with a date typed as the grid shows it: the bound values are dates.
struct CondicaoData {
    QString sql; // the whole condition, with :PESQUISA and possibly :PESQUISA_FIM
    QDateTime inicio;
    QDateTime fim; // the next day, when a day alone stands for all of it
};

// The search of one field: the whole condition and the values of :PESQUISA and :PESQUISA_FIM
// (null when the condition has no such parameter).
struct Busca {
    QString sql;
    QVariant valor;
    QVariant fim;
};

inline const QString parametro = QStringLiteral("PESQUISA");
inline const QString parametroFim = QStringLiteral("PESQUISA_FIM");
inline const QString marcaWhere = QStringLiteral("/* Clausula WHERE */");
inline const QString marcaOrderBy = QStringLiteral("/* Clausula ORDER BY */");

// "Contendo", "Iniciado", "Finalizado", "=", "<", "<=", ">", ">=", "<>"; the word trimmed.
Condicao Predicado(const QString& operador, const QString& valor);
// The field as a quoted identifier, through Upper or Lower in those case modes. A LIKE or a case
// function compares the field's text, as the host's database does for a number or a date (a date
// as the grid shows it).
QString expressaoCampo(const QString& campo, Caixa caixa, bool comoTexto, bool data = false);
QString palavraNaCaixa(const QString& palavra, Caixa caixa);
// "31/01/2026", "31/01/2026 08:30" or "31/01/2026 08:30:15" compared with the date column by one of
// the six comparisons; a day alone covers the whole day ("=" any time of it, ">" from the next day).
// Nothing for any other word or operator: the word is then compared with the field's text.
std::optional<CondicaoData> PredicadoData(
    const QString& operador, const QString& campo, const QString& palavra);
// The field (a date column when `data`) compared with the word as the operator and case mode say.
Busca condicaoBusca(
    const QString& campo, bool data, const QString& operador, const QString& palavra, Caixa caixa);
// A date column's text as the grid shows it ("dd/mm/yyyy", " hh:nn:ss" after it when not midnight),
// written the same way for both backends from the stored ISO text.
QString textoData(const QString& campo);
QString identificador(const QString& nome); // double-quoted, inner quotes doubled
// The frame: the prefix, the SELECT, the closing line and the two marker lines.
QStringList moldura(const QString& prefixo, const QString& sql);

} // namespace pesquisa
