/*
 * Serves day texts from a cache that one worker thread fills. dia() queues a date and waits; the
 * worker takes dates in order, reads without holding the mutex, stores the outcome and wakes the
 * waiters. The mutex guards the queue, the cache and the stop flag, while the connection and
 * painel_ are used by the worker alone once it runs.
 */
#include "painel/LeitorDia.h"

#include "platform/db/Connection.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPainel)

namespace painel
{

namespace
{
// Days kept besides today: the page asks for one, a supervisor looks back at a few.
constexpr qsizetype diasGuardados = 8;
// Days waiting to be read; a request beyond is answered from what is kept.
constexpr qsizetype pendentesMaximos = 16;
} // namespace

LeitorDia::LeitorDia(platform::db::Connection& conexao, const PainelDia::Opcoes& opcoes)
    : conexao_(conexao)
    , painel_(conexao, opcoes)
{
    // The null date stands for today. It is queued before the thread starts, so no lock is needed
    // yet.
    pendentes_.append(QDate());
    thread_ = std::thread([this] { trabalhar(); });
}

LeitorDia::~LeitorDia()
{
    {
        std::lock_guard lock(mutex_);
        parar_ = true;
    }
    pedido_.notify_all();
    lido_.notify_all();
    thread_.join();
}

LeitorDia::Dia LeitorDia::dia(const QDate& data, Relogio::duration espera)
{
    const Relogio::time_point pedidoEm = Relogio::now();
    std::unique_lock lock(mutex_);
    pedir(data);
    // A reading already under way began before pedidoEm and doesn't end the wait. Its date has
    // left the queue, so pedir() can queue it again for a fresh one. A failed attempt does end the
    // wait.
    lido_.wait_until(
        lock, pedidoEm + espera, [&] { return parar_ || lidos_.value(data).tentada >= pedidoEm; });
    const Leitura leitura = lidos_.value(data);
    return { leitura.texto, !leitura.texto.isEmpty() && leitura.lida >= pedidoEm };
}

void LeitorDia::pedir(const QDate& data)
{
    if (pendentes_.contains(data))
        return;
    if (pendentes_.size() >= pendentesMaximos)
        pendentes_.removeLast();
    pendentes_.append(data);
    pedido_.notify_one();
}

void LeitorDia::trabalhar()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        pedido_.wait(lock, [&] { return parar_ || !pendentes_.isEmpty(); });
        if (parar_)
            return;
        const QDate data = pendentes_.takeFirst();
        // Released during the read, so requests can still queue dates and time out.
        lock.unlock();
        ler(data);
        lock.lock();
    }
}

void LeitorDia::ler(const QDate& data)
{
    const Relogio::time_point inicio = Relogio::now();
    Leitura leitura;
    leitura.tentada = inicio;
    try {
        leitura.texto = painel_.texto(data);
        leitura.lida = inicio;
    } catch (const std::exception& e) {
        qCWarning(lcPainel).noquote() << "consulta do dia falhou:" << e.what();
        // The next reading gets a new session when the server went away.
        try {
            if (!conexao_.isConnected())
                conexao_.reconnect();
        } catch (const std::exception& r) {
            qCWarning(lcPainel).noquote() << "reconexão falhou:" << r.what();
        }
    }
    guardar(data, leitura);
}

void LeitorDia::guardar(const QDate& data, const Leitura& leitura)
{
    {
        std::lock_guard lock(mutex_);
        // A failure moves only tentada, leaving the earlier text and its time in place.
        Leitura& guardada = lidos_[data];
        guardada.tentada = leitura.tentada;
        if (!leitura.texto.isEmpty()) {
            guardada.texto = leitura.texto;
            guardada.lida = leitura.lida;
        }
        // The day read longest ago goes first; today stays.
        while (lidos_.size() > diasGuardados + 1) {
            // With more than nine entries, skipping today and the date just stored still leaves
            // one to erase.
            auto antiga = lidos_.end();
            for (auto it = lidos_.begin(); it != lidos_.end(); ++it)
                if (it.key().isValid() && it.key() != data
                    && (antiga == lidos_.end() || it->tentada < antiga->tentada))
                    antiga = it;
            lidos_.erase(antiga);
        }
    }
    lido_.notify_all();
}

} // namespace painel
