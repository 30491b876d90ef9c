#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace platform::db
{
class Connection;
}

// The start of a station whose database server is away: each attempt that cannot reach the server
// is reported and tried again after a growing pause, until one succeeds or parar() is called. A
// station started by a service manager before its server, or while the server is down, comes up
// once the server does, instead of exiting into the manager's start limit.
class TEsperaBanco : public QObject
{
    Q_OBJECT
public:
    // Opens the session and prepares it; throws DbError.
    using Tentativa = std::function<std::unique_ptr<platform::db::Connection>()>;
    // Why the station waits and when it tries again, for the operator and the log.
    using Aviso = std::function<void(const QString&)>;

    TEsperaBanco(Tentativa tentativa, Aviso aviso, std::chrono::milliseconds primeiraPausa,
        std::chrono::milliseconds maiorPausa);
    ~TEsperaBanco() override;

    // Runs the event loop until the session is open (returned) or parar() was called (nullptr).
    // An error other than a server out of reach is thrown at once.
    std::unique_ptr<platform::db::Connection> executar();
    void parar();

    static bool servidorFora(const std::exception& erro);

private:
    void tentar();

    Tentativa tentativa_;
    Aviso aviso_;
    std::chrono::milliseconds primeiraPausa_;
    std::chrono::milliseconds maiorPausa_;
    int falhas_ = 0;
    QEventLoop laco_;
    QTimer proxima_;
    std::unique_ptr<platform::db::Connection> conexao_;
    std::exception_ptr erro_;
};
