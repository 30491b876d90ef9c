#pragma once

#include <QString>
#include <QStringList>

// The pieces of SQL the search dialogs write around the caller's SELECT. The searched word is
// always a bound parameter, never SQL text.
namespace pesquisa
{

enum class Caixa { Maiusculas, Minusculas, Identico };

struct Condicao {
    QString sql; // what follows the field, with the parameter :PESQUISA
    QString valor; // the value bound to it
};

inline const QString parametro = QStringLiteral("PESQUISA");
inline const QString marcaWhere = QStringLiteral("/* Clausula WHERE */");
inline const QString marcaOrderBy = QStringLiteral("/* Clausula ORDER BY */");

// "Contendo", "Iniciado", "Finalizado", "=", "<", "<=", ">", ">=", "<>"; the word trimmed.
Condicao Predicado(const QString& operador, const QString& valor);
// The field as a quoted identifier, through Upper or Lower in those case modes. A LIKE or a case
// function compares the field's text, as the host's database does for a number or a date.
QString expressaoCampo(const QString& campo, Caixa caixa, bool comoTexto);
QString palavraNaCaixa(const QString& palavra, Caixa caixa);
QString identificador(const QString& nome); // double-quoted, inner quotes doubled
// The frame: the prefix, the SELECT, the closing line and the two marker lines.
QStringList moldura(const QString& prefixo, const QString& sql);

} // namespace pesquisa
