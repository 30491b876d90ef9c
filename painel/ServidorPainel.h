#pragma once

#include "painel/PainelDia.h"

#include <QHostAddress>
#include <QHttpServer>

namespace painel
{

// The page and its JSON API over HTTP. Only GET is answered: nothing here writes.
class ServidorPainel
{
public:
    ServidorPainel(platform::db::Connection& conexao, const PainelDia::Opcoes& opcoes);

    // The port listened on (a free one when port is 0); 0 when it cannot listen.
    quint16 escutar(const QHostAddress& endereco, quint16 porta);
    // Reads today's records once, so the first page shown does not wait for the whole day.
    void aquecer();

private:
    QHttpServerResponse dia(const QHttpServerRequest& pedido);
    static QHttpServerResponse arquivo(const QString& nome, const QByteArray& tipo);

    platform::db::Connection& conexao_;
    PainelDia painel_;
    QHttpServer servidor_;
};

} // namespace painel
