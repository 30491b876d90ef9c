#include "painel/ServidorPainel.h"

#include "platform/db/Connection.h"

#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPainel, "kavro.painel")

namespace painel
{

namespace
{
QHttpServerResponse erro(const QString& mensagem, QHttpServerResponse::StatusCode status)
{
    return QHttpServerResponse(QJsonObject { { QStringLiteral("erro"), mensagem } }, status);
}
} // namespace

ServidorPainel::ServidorPainel(platform::db::Connection& conexao, const PainelDia::Opcoes& opcoes)
    : conexao_(conexao)
    , painel_(conexao, opcoes)
{
    using Metodo = QHttpServerRequest::Method;
    servidor_.route(QStringLiteral("/"), Metodo::Get,
        [] { return arquivo(QStringLiteral("index.html"), "text/html; charset=utf-8"); });
    servidor_.route(QStringLiteral("/painel.js"), Metodo::Get,
        [] { return arquivo(QStringLiteral("painel.js"), "text/javascript; charset=utf-8"); });
    servidor_.route(QStringLiteral("/painel.css"), Metodo::Get,
        [] { return arquivo(QStringLiteral("painel.css"), "text/css; charset=utf-8"); });
    servidor_.route(QStringLiteral("/chart.umd.js"), Metodo::Get,
        [] { return arquivo(QStringLiteral("chart.umd.js"), "text/javascript; charset=utf-8"); });
    servidor_.route(QStringLiteral("/api/dia"), Metodo::Get,
        [this](const QHttpServerRequest& pedido) { return dia(pedido); });
    // The page runs only its own scripts; the data it shows is never markup.
    servidor_.afterRequest([](QHttpServerResponse&& resposta) {
        resposta.setHeader("Content-Security-Policy",
            "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; object-src 'none'; "
            "base-uri 'none'; frame-ancestors 'none'");
        resposta.setHeader("X-Content-Type-Options", "nosniff");
        resposta.setHeader("Referrer-Policy", "no-referrer");
        resposta.setHeader("Cache-Control", "no-store");
        return std::move(resposta);
    });
}

quint16 ServidorPainel::escutar(const QHostAddress& endereco, quint16 porta)
{
    return servidor_.listen(endereco, porta);
}

void ServidorPainel::aquecer()
{
    try {
        painel_.texto(QDate());
    } catch (const std::exception& e) {
        qCWarning(lcPainel).noquote() << "leitura inicial do dia falhou:" << e.what();
    }
}

QHttpServerResponse ServidorPainel::arquivo(const QString& nome, const QByteArray& tipo)
{
    QFile f(QStringLiteral(":/painel/") + nome);
    if (!f.open(QIODevice::ReadOnly))
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    return QHttpServerResponse(tipo, f.readAll());
}

QHttpServerResponse ServidorPainel::dia(const QHttpServerRequest& pedido)
{
    const QString texto = pedido.query().queryItemValue(QStringLiteral("data"));
    QDate data;
    if (!texto.isEmpty()) {
        data = QDate::fromString(texto, QStringLiteral("yyyy-MM-dd"));
        if (!data.isValid())
            return erro(QStringLiteral("data deve ser AAAA-MM-DD"), QHttpServerResponse::StatusCode::BadRequest);
    }
    try {
        return QHttpServerResponse(QByteArrayLiteral("application/json"), painel_.texto(data));
    } catch (const std::exception& e) {
        qCWarning(lcPainel).noquote() << "consulta do dia falhou:" << e.what();
        // The next request gets a new session when the server went away.
        try {
            if (!conexao_.isConnected())
                conexao_.reconnect();
        } catch (const std::exception& r) {
            qCWarning(lcPainel).noquote() << "reconexão falhou:" << r.what();
        }
        return erro(QStringLiteral("banco de dados indisponível"), QHttpServerResponse::StatusCode::ServiceUnavailable);
    }
}

} // namespace painel
