/*
 * Turns command-line arguments into settings and checks them before they are used. Each option
 * name selects the field that receives the next argument, and bad input ends in recusar(), which
 * throws. The address parser also serves to check --listen early, and semSenha() prepares the
 * database setting for display.
 */
#include "painel/OpcoesPainel.h"

#include <QUrl>
#include <QUrlQuery>
#include <stdexcept>

namespace painel
{

namespace
{
[[noreturn]] void recusar(const QString& mensagem)
{
    throw std::invalid_argument(mensagem.toStdString());
}
} // namespace

QString OpcoesPainel::uso()
{
    return QStringLiteral("uso: painel --db <pasta|postgresql://...> [--listen 127.0.0.1:8080] [--config ARQUIVO]\n");
}

OpcoesPainel OpcoesPainel::analisar(const QStringList& argumentos)
{
    OpcoesPainel opcoes;
    // Starts at 1 because argument 0 is the program's name. A repeated option keeps its last
    // value.
    for (int i = 1; i < argumentos.size(); ++i) {
        const QString& nome = argumentos[i];
        QString* destino = nome == QLatin1String("--db") ? &opcoes.banco
            : nome == QLatin1String("--config")          ? &opcoes.configuracao
            : nome == QLatin1String("--listen")          ? &opcoes.escuta
                                                         : nullptr;
        if (!destino)
            recusar(QStringLiteral("opção desconhecida: %1").arg(nome));
        if (i + 1 >= argumentos.size())
            recusar(QStringLiteral("%1 precisa de um valor").arg(nome));
        *destino = argumentos[++i];
    }
    if (opcoes.banco.isEmpty())
        recusar(QStringLiteral("--db é obrigatório"));
    // Called only for its exception; the text itself is kept as given.
    if (!opcoes.escuta.isEmpty())
        endereco(opcoes.escuta);
    return opcoes;
}

QPair<QHostAddress, quint16> OpcoesPainel::endereco(const QString& texto)
{
    // The last colon splits host from port, so "[::1]:8080" gives "[::1]" and 8080, and the
    // brackets are then removed.
    const int separador = texto.lastIndexOf(QLatin1Char(':'));
    QString host = texto.left(separador);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint porta = texto.mid(separador + 1).toUInt(&ok);
    // QHostAddress parses literal addresses and looks up no names, so localhost is translated here
    // and other names are refused.
    const QHostAddress endereco(host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : host);
    if (separador < 0 || !ok || porta > 65535 || endereco.isNull())
        recusar(QStringLiteral("endereço inválido (HOST:PORTA): %1").arg(texto));
    return { endereco, quint16(porta) };
}

QString OpcoesPainel::semSenha(const QString& banco)
{
    if (!banco.contains(QLatin1String("://")))
        return banco;
    QUrl url(banco);
    url.setPassword(QString());
    // A connection URI can also carry the password as a query parameter, so both places are
    // cleared.
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("password"));
    url.setQuery(query);
    return url.toString();
}

} // namespace painel
