/*
 * Routes the page's requests: files come from a table filled at construction from Qt resources,
 * and /api/dia goes through leitor_. responder runs on the connections' threads, which share the
 * table without a lock because it is not changed after construction. The outcome of reading a day
 * becomes a 200, a 400 or a 503.
 */
#include "painel/ServidorPainel.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPainel, "kavro.painel")

namespace painel
{

namespace
{
RespostaHttp erro(const QString& mensagem, int status)
{
    return { status, QByteArrayLiteral("application/json"),
        QJsonDocument(QJsonObject { { QStringLiteral("erro"), mensagem } }).toJson(QJsonDocument::Compact) };
}

// A resource that cannot be opened is kept in the table as a 404, so its path answers so and
// startup goes on.
RespostaHttp arquivo(const QString& nome, const QByteArray& tipo)
{
    QFile f(QStringLiteral(":/painel/") + nome);
    if (!f.open(QIODevice::ReadOnly))
        return { 404, {}, {} };
    return { 200, tipo, f.readAll() };
}

// The last day there is, read before the database stopped answering: said so in the text.
QByteArray desatualizado(const QByteArray& texto)
{
    // Replaces the opening brace: {"data":1} becomes {"desatualizado":true,"data":1}. The text
    // must be an object with at least one field, or the comma would be left hanging.
    return QByteArrayLiteral("{\"desatualizado\":true,") + texto.mid(1);
}

ServidorHttp::Opcoes opcoesHttp(const ServidorPainel::Rede& rede)
{
    ServidorHttp::Opcoes o;
    o.hosts = rede.hosts;
    o.limiteConexoes = rede.limiteConexoes;
    o.ociosoSegundos = rede.ociosoSegundos;
    // The page runs only its own scripts; the data it shows is never markup.
    o.cabecalhos = {
        { "Content-Security-Policy",
            "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; object-src "
            "'none'; "
            "base-uri 'none'; frame-ancestors 'none'" },
        { "X-Content-Type-Options", "nosniff" },
        { "Referrer-Policy", "no-referrer" },
        { "Cache-Control", "no-store" },
    };
    return o;
}
} // namespace

ServidorPainel::ServidorPainel(platform::db::Connection& conexao, const PainelDia::Opcoes& opcoes)
    : ServidorPainel(conexao, opcoes, Rede {})
{
}

// The handler captures this, but no request can come before escutar starts the daemon, when the
// members are complete.
ServidorPainel::ServidorPainel(platform::db::Connection& conexao, const PainelDia::Opcoes& opcoes, const Rede& rede)
    : rede_(rede)
    , arquivos_ {
        { "/", arquivo(QStringLiteral("index.html"), "text/html; charset=utf-8") },
        { "/painel.js", arquivo(QStringLiteral("painel.js"), "text/javascript; charset=utf-8") },
        { "/painel.css", arquivo(QStringLiteral("painel.css"), "text/css; charset=utf-8") },
        { "/chart.umd.js", arquivo(QStringLiteral("chart.umd.js"), "text/javascript; charset=utf-8") },
    }
    , leitor_(conexao, opcoes)
    , http_([this](const PedidoHttp& pedido) { return responder(pedido); }, opcoesHttp(rede))
{
}

quint16 ServidorPainel::escutar(const QHostAddress& endereco, quint16 porta)
{
    return http_.escutar(endereco, porta);
}

RespostaHttp ServidorPainel::responder(const PedidoHttp& pedido)
{
    // Other methods, HEAD included, get the same 404 as an unknown path.
    if (pedido.metodo != "GET")
        return { 404, {}, {} };
    if (pedido.caminho == "/api/dia")
        return dia(pedido);
    return arquivos_.value(pedido.caminho, RespostaHttp { 404, {}, {} });
}

RespostaHttp ServidorPainel::dia(const PedidoHttp& pedido)
{
    const QString texto = QString::fromUtf8(pedido.argumentos.value("data"));
    QDate data;
    // An absent or empty date stays null, which stands for the server's today.
    if (!texto.isEmpty()) {
        data = QDate::fromString(texto, QStringLiteral("yyyy-MM-dd"));
        // Also catches dates that do not exist, such as 2023-02-30.
        if (!data.isValid())
            return erro(QStringLiteral("data deve ser AAAA-MM-DD"), 400);
    }
    const LeitorDia::Dia lido = leitor_.dia(data, rede_.esperaDia);
    // An empty text means there is not even an older day to show.
    if (lido.texto.isEmpty())
        return erro(QStringLiteral("banco de dados indisponível"), 503);
    return { 200, QByteArrayLiteral("application/json"),
        lido.atual ? lido.texto : desatualizado(lido.texto) };
}

} // namespace painel
