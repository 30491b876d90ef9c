#include "dialogs/PesquisaSql.h"

#include "platform/Text.h"

namespace pesquisa
{

Condicao Predicado(const QString& operador, const QString& valor)
{
    const QString palavra = platform::Trim(valor);
    const QString marcador = QLatin1Char(':') + parametro;
    if (operador == QLatin1String("Contendo"))
        return { QStringLiteral("LIKE ") + marcador, QLatin1Char('%') + palavra + QLatin1Char('%') };
    if (operador == QLatin1String("Iniciado"))
        return { QStringLiteral("LIKE ") + marcador, palavra + QLatin1Char('%') };
    if (operador == QLatin1String("Finalizado"))
        return { QStringLiteral("LIKE ") + marcador, QLatin1Char('%') + palavra };
    static const QStringList comparacoes = { QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="),
        QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("<>") };
    if (!comparacoes.contains(operador))
        throw std::invalid_argument("unknown search operator");
    return { operador + QLatin1Char(' ') + marcador, palavra };
}

QString identificador(const QString& nome)
{
    QString texto = nome;
    return QLatin1Char('"') + texto.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString expressaoCampo(const QString& campo, Caixa caixa, bool comoTexto)
{
    QString expressao = identificador(campo);
    if (comoTexto || caixa != Caixa::Identico)
        expressao = QStringLiteral("CAST(%1 AS VARCHAR(4000))").arg(expressao);
    if (caixa == Caixa::Maiusculas)
        return QStringLiteral("Upper(%1)").arg(expressao);
    if (caixa == Caixa::Minusculas)
        return QStringLiteral("Lower(%1)").arg(expressao);
    return expressao;
}

QString palavraNaCaixa(const QString& palavra, Caixa caixa)
{
    return caixa == Caixa::Maiusculas ? palavra.toUpper()
        : caixa == Caixa::Minusculas  ? palavra.toLower()
                                      : palavra;
}

QStringList moldura(const QString& prefixo, const QString& sql)
{
    // Every subquery in FROM needs an alias on PostgreSQL.
    return { prefixo, sql, QStringLiteral(") T "), marcaWhere, marcaOrderBy };
}

} // namespace pesquisa
