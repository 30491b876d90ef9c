/*
 * Starts a headless browser on a URL and lets a test run JavaScript in its page. The constructor
 * does the whole setup in order: start the process, read the debugging port from the profile
 * folder, ask that port for the page's WebSocket address, and connect to it. After that each
 * evaluation sends a numbered request, and the socket's handler files the reply under the same
 * number for the caller to collect. The waits run the Qt event loop, without which no reply would
 * be delivered. Failures to start, connect or evaluate are thrown as std::runtime_error.
 */
#pragma once

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <stdexcept>

namespace painelteste
{

// Debian's headless Chromium showing one page, read through its DevTools protocol: the test
// evaluates expressions in the page as a person would read it.
class Chromium
{
public:
    explicit Chromium(const QString& url)
    {
        processo_.setProgram(QStringLiteral("/usr/bin/chromium"));
        // A profile folder of its own keeps this browser apart from others on the machine.
        // Debugging port 0 lets it choose a free port, which portaDevTools() then finds in that
        // folder.
        processo_.setArguments({ QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
            QStringLiteral("--disable-gpu"), QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
            QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
            QStringLiteral("--disable-sync"), QStringLiteral("--log-level=3"), QStringLiteral("--window-size=1400,1000"),
            QStringLiteral("--user-data-dir=") + perfil_.path(), QStringLiteral("--remote-debugging-port=0"), url });
        processo_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        processo_.start();
        if (!processo_.waitForStarted(10000))
            throw std::runtime_error("chromium did not start");
        conectar(portaDevTools());
    }

    ~Chromium()
    {
        socket_.close();
        processo_.terminate();
        // When the browser exits in time, the second wait below returns at once; it matters after
        // kill(), since the profile can't be removed while the process still uses it.
        if (!processo_.waitForFinished(5000))
            processo_.kill();
        processo_.waitForFinished(5000);
        // Its helper processes may still be writing the profile for a moment.
        QTest::qWaitFor([&] { return perfil_.remove(); }, 5000);
    }

    // The value of a JavaScript expression in the page (awaited when it is a promise).
    QJsonValue avaliar(const QString& expressao)
    {
        const int id = ++ultimoId_;
        const QJsonObject pedido { { QStringLiteral("id"), id }, { QStringLiteral("method"), QStringLiteral("Runtime.evaluate") },
            { QStringLiteral("params"),
                QJsonObject { { QStringLiteral("expression"), expressao }, { QStringLiteral("returnByValue"), true },
                    { QStringLiteral("awaitPromise"), true } } } };
        socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(pedido).toJson(QJsonDocument::Compact)));
        if (!QTest::qWaitFor([&] { return respostas_.contains(id); }, 10000))
            throw std::runtime_error("no answer from chromium");
        // take() also removes the reply from the table. The value lies two levels down, as in
        // {"id":1,"result":{"result":{"value":2}}}; an expression that yields undefined has no
        // "value" and comes back as an undefined QJsonValue.
        const QJsonObject resultado = respostas_.take(id).value(QLatin1String("result")).toObject();
        if (resultado.contains(QLatin1String("exceptionDetails")))
            throw std::runtime_error(QJsonDocument(resultado).toJson().toStdString());
        return resultado.value(QLatin1String("result")).toObject().value(QLatin1String("value"));
    }

    // Waits (events running) until the expression is true; false after the time limit.
    bool esperar(const QString& expressao, int limiteMs = 10000)
    {
        // Before the page has loaded the expression may fail: that is "not yet".
        return QTest::qWaitFor(
            [&] {
                try {
                    // toBool() accepts just a JSON true: an expression giving 1 or a non-empty
                    // string counts as false, so write a comparison or "!!".
                    return avaliar(expressao).toBool();
                } catch (const std::runtime_error&) {
                    return false;
                }
            },
            limiteMs);
    }

private:
    // Chromium writes the port it took into its profile folder.
    int portaDevTools()
    {
        QFile arquivo(perfil_.filePath(QStringLiteral("DevToolsActivePort")));
        // The file can exist before its content is written, hence the check on its size too.
        if (!QTest::qWaitFor([&] { return arquivo.exists() && arquivo.size() > 0; }, 20000))
            throw std::runtime_error("chromium wrote no DevTools port");
        arquivo.open(QIODevice::ReadOnly);
        return arquivo.readLine().trimmed().toInt();
    }

    void conectar(int porta)
    {
        QNetworkAccessManager rede;
        QString ws;
        QTest::qWaitFor(
            [&] {
                QNetworkReply* r = rede.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(porta))));
                QEventLoop laco;
                QObject::connect(r, &QNetworkReply::finished, &laco, &QEventLoop::quit);
                laco.exec();
                // The list can hold targets other than pages, such as workers, and can be empty at
                // first, so it is fetched again until a page appears.
                for (const auto alvo : QJsonDocument::fromJson(r->readAll()).array())
                    if (alvo[QLatin1String("type")].toString() == QLatin1String("page"))
                        ws = alvo[QLatin1String("webSocketDebuggerUrl")].toString();
                r->deleteLater();
                return !ws.isEmpty();
            },
            10000);
        if (ws.isEmpty())
            throw std::runtime_error("chromium shows no page");
        // Connected before open() so no message can arrive unheard. Protocol events carry no id
        // and are dropped.
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& texto) {
            const QJsonObject m = QJsonDocument::fromJson(texto.toUtf8()).object();
            if (m.contains(QLatin1String("id")))
                respostas_.insert(m[QLatin1String("id")].toInt(), m);
        });
        socket_.open(QUrl(ws));
        if (!QTest::qWaitFor([&] { return socket_.state() == QAbstractSocket::ConnectedState; }, 10000))
            throw std::runtime_error("no DevTools connection");
    }

    // Declared before the process so that it is destroyed after it: if the constructor throws,
    // QProcess ends the browser before the folder is removed.
    QTemporaryDir perfil_;
    QProcess processo_;
    QWebSocket socket_;
    int ultimoId_ = 0;
    QHash<int, QJsonObject> respostas_;
};

} // namespace painelteste
