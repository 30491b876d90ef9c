#pragma once

#include "painel/PainelDia.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace painel
{

// Reads the days asked for on a thread of its own, which alone uses the database session, and
// keeps the last text of each: a request waits for a reading begun after it only so long, and
// then takes the last one there is, however old, so a database that does not answer never holds
// the HTTP side up.
class LeitorDia
{
public:
    struct Dia {
        QByteArray texto; // empty when the day was never read
        bool atual = false; // read after it was asked for
    };
    using Relogio = std::chrono::steady_clock;

    // Today is read at once.
    LeitorDia(platform::db::Connection& conexao, const PainelDia::Opcoes& opcoes);
    // Waits for a reading under way to end.
    ~LeitorDia();
    LeitorDia(const LeitorDia&) = delete;
    LeitorDia& operator=(const LeitorDia&) = delete;

    // The day (null: the server's today) read after this call, else, after `espera`, or once a
    // reading failed, the last one read.
    Dia dia(const QDate& data, Relogio::duration espera);

private:
    struct Leitura {
        QByteArray texto;
        Relogio::time_point lida; // when the reading that gave the text began
        Relogio::time_point tentada; // when the last reading that ended, read or failed, began
    };
    void trabalhar();
    void ler(const QDate& data);
    void pedir(const QDate& data);
    void guardar(const QDate& data, const Leitura& leitura);

    platform::db::Connection& conexao_;
    PainelDia painel_;
    std::mutex mutex_;
    std::condition_variable pedido_; // the thread waits for a day to read
    std::condition_variable lido_; // requests wait for their day
    QList<QDate> pendentes_;
    QMap<QDate, Leitura> lidos_;
    bool parar_ = false;
    std::thread thread_;
};

} // namespace painel
