/*
 * Runs libmicrohttpd with a thread per connection and passes admitted requests to the handler.
 * escutar opens the socket itself, then starts the daemon, whose callbacks get this object as cls.
 * The library calls pedido several times for one request: first with the headers, which are
 * checked, then with any body, which is dropped, and at the end, when servir calls the handler.
 * Along the way conexoes_ is told when a connection opens, becomes busy, goes idle and closes.
 */
#include "painel/ServidorHttp.h"

#include "painel/HostsPermitidos.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace painel
{

namespace
{
// A connection's thread runs little more than the handler: the JSON is built elsewhere.
constexpr size_t pilhaPorConexao = 256 * 1024;
// Headers over this are refused by the library itself.
constexpr size_t memoriaPorConexao = 32 * 1024;
// Connections being answered may pass the limit by this much before the library refuses more.
constexpr int folgaConexoes = 64;

// Only its address is used, as the mark left in a request's state, so nothing is allocated or
// freed per request.
int marcadorPedido; // a request let through, its small body (if any) read and ignored

// Gives a listening descriptor that the caller owns, or -1 with nothing left open. The storage is
// large enough for either family's address.
int abrirEscuta(const QHostAddress& endereco, quint16 porta)
{
    sockaddr_storage a {};
    socklen_t tamanho = 0;
    const bool v6 = endereco.protocol() == QAbstractSocket::IPv6Protocol;
    if (v6) {
        auto* s = reinterpret_cast<sockaddr_in6*>(&a);
        s->sin6_family = AF_INET6;
        s->sin6_port = htons(porta);
        const Q_IPV6ADDR ip = endereco.toIPv6Address();
        std::copy(std::begin(ip.c), std::end(ip.c), s->sin6_addr.s6_addr);
        tamanho = sizeof *s;
    } else {
        auto* s = reinterpret_cast<sockaddr_in*>(&a);
        s->sin_family = AF_INET;
        s->sin_port = htons(porta);
        s->sin_addr.s_addr = htonl(endereco.toIPv4Address());
        tamanho = sizeof *s;
    }
    const int fd = ::socket(a.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int sim = 1;
    // The chain stops at its first failure. SO_REUSEADDR lets a restarted server bind while old
    // connections linger in TIME_WAIT; IPV6_V6ONLY keeps a socket on :: from taking IPv4 as well.
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim) != 0
        || (v6 && ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &sim, sizeof sim) != 0)
        || ::bind(fd, reinterpret_cast<const sockaddr*>(&a), tamanho) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Asks the system for the bound port, since with porta 0 it is the system that chose it.
quint16 portaDe(int fd)
{
    sockaddr_storage a {};
    socklen_t tamanho = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &tamanho) != 0)
        return 0;
    return ntohs(a.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&a)->sin6_port
                                         : reinterpret_cast<sockaddr_in*>(&a)->sin_port);
}

// Called once per query argument. Of a repeated one the last stays, "a=1&a=2" giving 2, and one
// without "=" comes with a null value, stored as empty.
MHD_Result guardarArgumento(void* destino, MHD_ValueKind, const char* chave, const char* valor)
{
    static_cast<QHash<QByteArray, QByteArray>*>(destino)->insert(
        chave, valor ? QByteArray(valor) : QByteArray());
    return MHD_YES;
}

const char* cabecalho(MHD_Connection* c, const char* nome)
{
    return MHD_lookup_connection_value(c, MHD_HEADER_KIND, nome);
}
} // namespace

struct ServidorHttp::Chamadas {
    static MHD_Result responder(
        ServidorHttp& s, MHD_Connection* c, const RespostaHttp& r, bool fechar = false)
    {
        // Copied because the body often belongs to a temporary RespostaHttp, gone before the
        // library has sent it.
        MHD_Response* resposta = MHD_create_response_from_buffer(
            size_t(r.corpo.size()), const_cast<char*>(r.corpo.constData()), MHD_RESPMEM_MUST_COPY);
        if (!resposta)
            return MHD_NO;
        if (!r.tipo.isEmpty())
            MHD_add_response_header(resposta, MHD_HTTP_HEADER_CONTENT_TYPE, r.tipo.constData());
        for (const auto& [nome, valor] : std::as_const(s.opcoes_.cabecalhos))
            MHD_add_response_header(resposta, nome.constData(), valor.constData());
        if (fechar)
            MHD_add_response_header(resposta, MHD_HTTP_HEADER_CONNECTION, "close");
        const MHD_Result ok = MHD_queue_response(c, unsigned(r.status), resposta);
        // Gives up this function's reference only; a queued response is kept by the library until
        // it is sent.
        MHD_destroy_response(resposta);
        return ok;
    }

    // Whether the request's body must be refused before it is read: one over the limit, or of
    // a length not told beforehand.
    static bool corpoGrande(const ServidorHttp& s, MHD_Connection* c)
    {
        // A chunked body tells no length beforehand, so there is nothing to compare with the
        // limit.
        if (cabecalho(c, MHD_HTTP_HEADER_TRANSFER_ENCODING))
            return true;
        const char* declarado = cabecalho(c, MHD_HTTP_HEADER_CONTENT_LENGTH);
        // With neither header an HTTP/1.1 request has no body.
        if (!declarado)
            return false;
        bool ok = false;
        const qint64 tamanho = QByteArray(declarado).trimmed().toLongLong(&ok);
        // With a limit of 4096, "4096" passes while "4097", "-1" and "abc" are refused.
        return !ok || tamanho < 0 || tamanho > s.opcoes_.limiteCorpo;
    }

    static MHD_Result servir(ServidorHttp& s, MHD_Connection* c, const char* url, const char* metodo)
    {
        PedidoHttp pedido { metodo, url, {} };
        MHD_get_connection_values(c, MHD_GET_ARGUMENT_KIND, guardarArgumento, &pedido.argumentos);
        // The caller is a C library, which an exception must not unwind through: it becomes an
        // empty 500 here.
        try {
            return responder(s, c, s.tratador_(pedido));
        } catch (const std::exception&) {
            return responder(s, c, { MHD_HTTP_INTERNAL_SERVER_ERROR, {}, {} });
        }
    }

    static MHD_Result pedido(void* cls, MHD_Connection* c, const char* url, const char* metodo, const char*,
        const char*, size_t* tamanhoDados, void** estado)
    {
        ServidorHttp& s = *static_cast<ServidorHttp*>(cls);
        // The state is null on a request's first call and is kept by the library between calls, so
        // the mark means the checks below have passed.
        if (*estado == &marcadorPedido) {
            // Setting the size to 0 tells the library the bytes were consumed. The call that comes
            // with no bytes is the end of the request, the point where it may be answered.
            if (*tamanhoDados > 0) {
                *tamanhoDados = 0; // read and ignored: nothing here takes a body
                return MHD_YES;
            }
            return servir(s, c, url, metodo);
        }
        // The headers are in, none of the body has been read.
        s.conexoes_.ocupada(c);
        const char* host = cabecalho(c, MHD_HTTP_HEADER_HOST);
        if (!host)
            return responder(s, c, { MHD_HTTP_BAD_REQUEST, {}, {} });
        if (!s.hosts_->aceita(host))
            return responder(s, c, { MHD_HTTP_MISDIRECTED_REQUEST, {}, {} });
        // Refused with the connection closed, since the body still to come would otherwise stand
        // before the next request.
        if (corpoGrande(s, c))
            return responder(s, c, { MHD_HTTP_CONTENT_TOO_LARGE, {}, {} }, true);
        // Answered once the request is whole: one answered before keeps no connection alive.
        *estado = &marcadorPedido;
        return MHD_YES;
    }

    static void conexao(void* cls, MHD_Connection* c, void**, MHD_ConnectionNotificationCode evento)
    {
        ServidorHttp& s = *static_cast<ServidorHttp*>(cls);
        // The library notifies of a start and of a close, so the other branch is the close.
        if (evento == MHD_CONNECTION_NOTIFY_STARTED)
            s.conexoes_.abriu(c, MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD)->connect_fd);
        else
            s.conexoes_.fechou(c);
    }

    // Runs however the request ended, the code being ignored; the connection counts as idle until
    // its next headers.
    static void respondido(void* cls, MHD_Connection* c, void**, MHD_RequestTerminationCode)
    {
        static_cast<ServidorHttp*>(cls)->conexoes_.ociosa(c);
    }
};

// conexoes_ reads the member, as the parameter has been moved from by then; opcoes_ must stay
// declared before it.
ServidorHttp::ServidorHttp(Tratador tratador, Opcoes opcoes)
    : tratador_(std::move(tratador))
    , opcoes_(std::move(opcoes))
    , conexoes_(opcoes_.limiteConexoes)
{
}

// Stopping waits for the connection threads, so no callback is left running when the members are
// destroyed.
ServidorHttp::~ServidorHttp()
{
    if (daemon_)
        MHD_stop_daemon(daemon_);
}

quint16 ServidorHttp::escutar(const QHostAddress& endereco, quint16 porta)
{
    // A second call changes nothing and leaves the running daemon alone.
    if (daemon_)
        return 0;
    const int escuta = abrirEscuta(endereco, porta);
    if (escuta < 0)
        return 0;
    // Must be set before the daemon starts: from then on pedido uses it on other threads without a
    // check.
    hosts_ = std::make_unique<HostsPermitidos>(endereco, opcoes_.hosts);
    const unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL
        | (endereco.protocol() == QAbstractSocket::IPv6Protocol ? MHD_USE_IPv6 : 0);
    // The hard cap is the configured limit plus the slack, 512 + 64 = 576 by default, leaving
    // conexoes_ room to act before the library refuses.
    daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr, &Chamadas::pedido, this, //
        MHD_OPTION_LISTEN_SOCKET, MHD_socket(escuta), //
        MHD_OPTION_CONNECTION_LIMIT, unsigned(opcoes_.limiteConexoes + folgaConexoes), //
        MHD_OPTION_CONNECTION_TIMEOUT, unsigned(opcoes_.ociosoSegundos), //
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, memoriaPorConexao, //
        MHD_OPTION_THREAD_STACK_SIZE, pilhaPorConexao, //
        MHD_OPTION_NOTIFY_CONNECTION, &Chamadas::conexao, this, //
        MHD_OPTION_NOTIFY_COMPLETED, &Chamadas::respondido, this, //
        MHD_OPTION_END);
    if (!daemon_) {
        ::close(escuta);
        return 0;
    }
    return portaDe(escuta);
}

} // namespace painel
