#pragma once

#include "painel/ConexoesAbertas.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QStringList>
#include <functional>
#include <memory>

struct MHD_Daemon;

namespace painel
{

class HostsPermitidos;

struct PedidoHttp {
    QByteArray metodo;
    QByteArray caminho; // without the query
    QHash<QByteArray, QByteArray> argumentos; // the query's
};

struct RespostaHttp {
    int status = 200;
    QByteArray tipo;
    QByteArray corpo;
};

// An HTTP/1.1 server (libmicrohttpd, a thread per connection) that holds against slow, idle and
// hostile clients: connections idle for a while are closed and their number is capped without
// locking a new client out (ConexoesAbertas); a request naming a host it does not serve gets 421
// and a request with a body over a small limit 413, both before any of the body is read.
// The handler runs on the connection's thread and may block it.
class ServidorHttp
{
public:
    using Tratador = std::function<RespostaHttp(const PedidoHttp&)>;
    struct Opcoes {
        QStringList hosts; // names answered besides the address listened on
        int limiteConexoes = 512;
        int ociosoSegundos = 15; // an idle keep-alive connection is closed after
        qint64 limiteCorpo = 4096;
        QList<QPair<QByteArray, QByteArray>> cabecalhos; // on every response
    };

    ServidorHttp(Tratador tratador, Opcoes opcoes);
    ~ServidorHttp();
    ServidorHttp(const ServidorHttp&) = delete;
    ServidorHttp& operator=(const ServidorHttp&) = delete;

    // The port listened on (a free one when porta is 0); 0 when it cannot listen.
    quint16 escutar(const QHostAddress& endereco, quint16 porta);
    int conexoesAbertas() const { return conexoes_.abertas(); }

private:
    struct Chamadas; // libmicrohttpd's callbacks

    Tratador tratador_;
    Opcoes opcoes_;
    ConexoesAbertas conexoes_;
    std::unique_ptr<HostsPermitidos> hosts_;
    MHD_Daemon* daemon_ = nullptr;
};

} // namespace painel
