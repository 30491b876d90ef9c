#pragma once

#include "platform/db/Connection.h"

#include <chrono>
#include <future>

namespace testsupport
{

// Makes the insert of an accepted box's record (a production record naming a lot entry) fail
// while kavro_pcp.falha_injetada has a row; the function leaves one row there.
void injetaFalhaNoRegistroAceito(platform::db::Connection& conn);

// The first insert of an accepted box's record ends its own server session (PostgreSQL), as a
// server restart or an administrator would while a box is in work. Later inserts pass.
void encerraSessaoNoPrimeiroRegistroAceito(platform::db::Connection& conn);

// The database of `conn` stops (cortado) or starts again taking sessions, as a server that went
// away would (PostgreSQL): new sessions are refused and the open ones, `conn`'s too, are ended.
void cortaBanco(platform::db::Connection& conn, bool cortado);

// True once a session of the database of `observadora` waits for a lock another one holds
// (PostgreSQL). An embedded database shows no such thing: false.
bool haSessaoBloqueada(platform::db::Connection& observadora);

// Waits until the work behind `emCurso` blocks on what `observadora`'s open unit holds (on
// SQLite, where it cannot be seen, a short while), or until the work ends anyway (the test's own
// checks then tell what went wrong).
template <typename T>
void aguardaSessaoBloqueada(platform::db::Connection& observadora, std::future<T>& emCurso)
{
    using namespace std::chrono_literals;
    if (observadora.backend() != platform::db::Connection::Backend::Postgres) {
        emCurso.wait_for(300ms);
        return;
    }
    const auto limite = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < limite && !haSessaoBloqueada(observadora))
        if (emCurso.wait_for(20ms) == std::future_status::ready)
            return;
}

} // namespace testsupport
