/*
 * Opens the database session, retrying while the server is out of reach. executar runs a local
 * event loop in which a single-shot timer calls tentar; success, a different error or parar() ends
 * the loop, and the outcome passes through conexao_ or erro_.
 */
#include "host/EsperaBanco.h"

#include "platform/Backoff.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

#include <utility>

TEsperaBanco::TEsperaBanco(Tentativa tentativa, Aviso aviso, std::chrono::milliseconds primeiraPausa,
    std::chrono::milliseconds maiorPausa)
    : tentativa_(std::move(tentativa))
    , aviso_(std::move(aviso))
    , primeiraPausa_(primeiraPausa)
    , maiorPausa_(maiorPausa)
{
    proxima_.setSingleShot(true);
    connect(&proxima_, &QTimer::timeout, this, &TEsperaBanco::tentar);
}

TEsperaBanco::~TEsperaBanco() = default;

// SQLSTATE class 08: the connect failed or the session was lost while it was being prepared. Any
// other error (no schema, a SQLite folder without data) does not mend by waiting.
bool TEsperaBanco::servidorFora(const std::exception& erro)
{
    const auto* banco = dynamic_cast<const platform::db::DbError*>(&erro);
    return banco && banco->sqlState().startsWith(QLatin1String("08"));
}

std::unique_ptr<platform::db::Connection> TEsperaBanco::executar()
{
    falhas_ = 0;
    // The first attempt waits for the loop to run, because a quit() before exec() would be lost.
    proxima_.start(0);
    laco_.exec();
    // aviso_ may call parar() itself, after which tentar still starts the timer.
    proxima_.stop();
    if (erro_)
        std::rethrow_exception(std::exchange(erro_, nullptr));
    return std::move(conexao_);
}

void TEsperaBanco::parar()
{
    proxima_.stop();
    laco_.quit();
}

void TEsperaBanco::tentar()
{
    try {
        conexao_ = tentativa_();
        laco_.quit();
        return;
    } catch (const std::exception& e) {
        if (!servidorFora(e)) {
            // Kept for executar to rethrow, since exceptions must not cross Qt's event loop.
            erro_ = std::current_exception();
            laco_.quit();
            return;
        }
        const std::chrono::milliseconds pausa = platform::backoffPause(++falhas_, primeiraPausa_, maiorPausa_);
        // The error text goes in last, so a "%1" inside it stays as it is. A pause of 1500 ms
        // reads "1.5".
        aviso_(QStringLiteral("Banco de dados indisponível - aguardando (tentativa %1; a próxima em %2 s): %3")
                   .arg(falhas_)
                   .arg(double(pausa.count()) / 1000.0, 0, 'g', 3)
                   .arg(QString::fromUtf8(e.what()).simplified()));
        proxima_.start(pausa);
    }
}
