/*
 * Makes a test database fail on purpose, through a trigger that rejects inserts, a session that
 * ends itself during an insert, or a whole database closed to sessions, and tells when a session
 * waits for a lock. The triggers live in the database, so they act on inserts from other
 * connections too, not just the one that installed them. Both look only at producao_automatica
 * rows with id_lote_entrada set; other rows pass.
 */
#include "tests/support/FalhasBanco.h"

#include "tests/support/TestDatabase.h"

namespace testsupport
{

void cortaBanco(platform::db::Connection& conn, bool cortado)
{
    // Asked while conn still works and kept for the reopening call, when conn's session is already
    // gone. The cut must therefore come first, and only the last database cut is remembered.
    static QString nome;
    if (cortado)
        nome = conn.execute(QStringLiteral("select current_database()")).rows.first().first().toString();
    // A separate session is needed: PostgreSQL does not let a session close its own current
    // database to connections.
    auto servidor = platform::db::Connection::open(pgServerUri());
    servidor->execute(QStringLiteral("alter database %1 allow_connections %2")
                          .arg(nome, cortado ? QStringLiteral("false") : QStringLiteral("true")));
    // Runs after new sessions are refused; in the other order a client could reconnect in between.
    if (cortado)
        servidor->execute(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity "
                                         "where datname = '%1' and pid <> pg_backend_pid()")
                              .arg(nome));
}

void injetaFalhaNoRegistroAceito(platform::db::Connection& conn)
{
    // The trigger tests for a row at each insert, so deleting the row lifts the failure and
    // inserting one brings it back, with the trigger left in place.
    conn.executeScript(QStringLiteral("create table kavro_pcp.falha_injetada (x integer);\n"
                                      "insert into kavro_pcp.falha_injetada (x) values (1);\n"));
    if (conn.backend() == platform::db::Connection::Backend::Sqlite) {
        // In SQLite the schema goes on the trigger's name, and the table after "on" is written
        // without one.
        conn.executeScript(
            QStringLiteral("create trigger kavro_pcp.tg_falha_injetada before insert on producao_automatica\n"
                           " when new.id_lote_entrada is not null and exists (select 1 from falha_injetada)\n"
                           "begin select raise(abort, 'falha injetada'); end;"));
        return;
    }
    conn.executeScript(QStringLiteral(
        "create function kavro_pcp.fn_falha_injetada() returns trigger language plpgsql as $$\n"
        "begin\n"
        "  if new.id_lote_entrada is not null and exists (select 1 from kavro_pcp.falha_injetada) then\n"
        "    raise exception 'falha injetada';\n"
        "  end if;\n"
        "  return new;\n"
        "end $$;\n"
        "create trigger tg_falha_injetada before insert on kavro_pcp.producao_automatica\n"
        "  for each row execute function kavro_pcp.fn_falha_injetada();"));
}

void encerraSessaoNoPrimeiroRegistroAceito(platform::db::Connection& conn)
{
    // A sequence, not a table, counts the attempts: the failed unit rolls back its rows.
    conn.executeScript(QStringLiteral(
        "create sequence kavro_pcp.sq_sessao_encerrada;\n"
        "create function kavro_pcp.fn_sessao_encerrada() returns trigger language plpgsql as $$\n"
        "begin\n"
        "  if new.id_lote_entrada is not null and nextval('kavro_pcp.sq_sessao_encerrada') = 1 then\n"
        "    perform pg_terminate_backend(pg_backend_pid());\n"
        "  end if;\n"
        "  return new;\n"
        "end $$;\n"
        "create trigger tg_sessao_encerrada before insert on kavro_pcp.producao_automatica\n"
        "  for each row execute function kavro_pcp.fn_sessao_encerrada();"));
}

bool haSessaoBloqueada(platform::db::Connection& observadora)
{
    if (observadora.backend() != platform::db::Connection::Backend::Postgres)
        return false;
    const auto r = observadora.execute(QStringLiteral("select count(*) from pg_stat_activity where datname = "
                                                      "current_database() and wait_event_type = 'Lock'"));
    // value(0) yields an empty default for a missing row or column, which counts as zero and gives
    // false.
    return r.rows.value(0).value(0).toInt() > 0;
}

} // namespace testsupport
