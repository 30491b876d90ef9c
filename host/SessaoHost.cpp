#include "host/SessaoHost.h"

#include "platform/db/Connection.h"

#include <QRegularExpression>

namespace
{
platform::db::ParamValues parametros(
    std::initializer_list<std::pair<const char*, platform::db::BoundValue>> valores)
{
    platform::db::ParamValues resultado;
    for (const auto& [nome, valor] : valores)
        resultado.insert(QString::fromLatin1(nome).toUpper(), valor);
    return resultado;
}

platform::db::BoundValue texto(const QString& valor)
{
    return { platform::db::ParamType::String, valor };
}
platform::db::BoundValue numero(double valor)
{
    return { platform::db::ParamType::Float, valor };
}
} // namespace

QString alvoSemSenha(const QString& alvo)
{
    QString resultado = alvo;
    // user:secret@ in the authority part of a URI
    static const QRegularExpression senhaUsuario(
        QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://[^:@/?#]*):[^@/?#]*@"));
    resultado.replace(senhaUsuario, QStringLiteral("\\1@"));
    // password=... and the client key's sslpassword=... among the query parameters
    static const QRegularExpression senhaParametro(
        QStringLiteral("(?<=[?&])(?:ssl)?password=[^&#]*&?"), QRegularExpression::CaseInsensitiveOption);
    resultado.replace(senhaParametro, QString());
    if (resultado.endsWith(QLatin1Char('&')) || resultado.endsWith(QLatin1Char('?')))
        resultado.chop(1);
    return resultado;
}

QStringList parametrosConexao(platform::db::Connection& conexao, int idioma, double empresaPadrao)
{
    const platform::db::ResultSet usuario = conexao.execute(QStringLiteral("select db_user() \"USER\""));
    const QString nomeUsuario = usuario.rows.isEmpty() ? QString() : usuario.rows.first().value(0).toString();
    return {
        QStringLiteral("SERVER NAME=") + alvoSemSenha(conexao.target()),
        QStringLiteral("USER NAME=") + nomeUsuario,
        QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
        QStringLiteral("DEFAULT COMPANY=") + QString::number(empresaPadrao, 'g', 15),
        QStringLiteral("LANGUAGE=") + QString::number(idioma),
    };
}

void gravarParametrosSessao(platform::db::Connection& conexao, const QStringList& linhas)
{
    conexao.execute(QStringLiteral("delete from kavro.kavro_session where name like '*BDE*%'"));
    int ordem = 0;
    for (const QString& linha : linhas) {
        const qsizetype igual = linha.indexOf(QLatin1Char('='));
        conexao.execute(QStringLiteral("insert into kavro.kavro_session (name, c_value, n_value) values "
                                       "(:name, :c_value, :n_value)"),
            parametros({ { "name", texto(QStringLiteral("*BDE*") + linha.left(igual)) },
                { "c_value", texto(igual < 0 ? QString() : linha.mid(igual + 1)) },
                { "n_value", numero(++ordem) } }));
    }
}

void definirEmpresaSessao(platform::db::Connection& conexao, double empresa)
{
    conexao.executeForSession(
        QStringLiteral("select set_empresa(:empresa)"), parametros({ { "empresa", numero(empresa) } }));
}
