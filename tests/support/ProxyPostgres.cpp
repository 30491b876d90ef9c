/*
 * Relays bytes between PostgreSQL clients and a server over Unix sockets from one background
 * thread, and cuts or freezes the traffic on request. The constructor derives the server's socket
 * file from the URI, listens on a file of the same name in a temporary folder and starts the
 * thread; uri() rewrites a target so that a client comes in through that folder. Requests from the
 * test only set atomic flags, which serve() reads as it goes round, and a pipe wakes it from a
 * poll without timeout. The socket pairs belong to serve() alone and need no lock.
 */
#include "tests/support/ProxyPostgres.h"

#include <QUrl>
#include <QUrlQuery>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace testsupport
{

namespace
{

sockaddr_un enderecoDe(const QString& caminho)
{
    sockaddr_un a {};
    a.sun_family = AF_UNIX;
    const QByteArray bytes = caminho.toLocal8Bit();
    // The >= leaves a byte of the zeroed sun_path for the closing NUL: with Linux's 108 bytes, a
    // path of 107 passes and one of 108 throws.
    if (bytes.size() >= qsizetype(sizeof a.sun_path))
        throw std::runtime_error("socket path too long: " + bytes.toStdString());
    std::copy(bytes.begin(), bytes.end(), a.sun_path);
    return a;
}

// Writes all of it; false when the peer is gone.
bool escreveTudo(int fd, const char* dados, ssize_t n)
{
    while (n > 0) {
        // Without MSG_NOSIGNAL, a peer that has closed would raise SIGPIPE and end the whole test
        // program. send() may also take fewer bytes than offered, hence the loop.
        const ssize_t w = ::send(fd, dados, size_t(n), MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        dados += w;
        n -= w;
    }
    return true;
}

// A client and its own connection to the server.
struct Par {
    int cliente = -1;
    int servidor = -1;
    bool cortando = false; // its COMMIT went through: the server's answer is held back
    QByteArray retido;

    void fecha()
    {
        ::close(cliente);
        ::close(servidor);
        // The -1 marks the pair for removal at the end of the round in serve().
        cliente = servidor = -1;
    }
};

} // namespace

ProxyPostgres::ProxyPostgres(const QString& serverUri)
{
    const QUrlQuery query(QUrl(serverUri).query());
    porta_ = query.queryItemValue(QStringLiteral("port")).toInt();
    // libpq builds the socket's file name from the port, so the proxy's file must carry the same
    // one: for port 5433 both end in "/.s.PGSQL.5433".
    const QString arquivo = QStringLiteral("/.s.PGSQL.%1").arg(porta_);
    servidor_ = query.queryItemValue(QStringLiteral("host")) + arquivo;
    // toInt() gives 0 for a missing or non-numeric port, so that is refused here too.
    if (!pasta_.isValid() || porta_ == 0 || pipe(acorda_) != 0)
        throw std::runtime_error("proxy: bad server URI or no folder");
    escuta_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un a = enderecoDe(pasta_.path() + arquivo);
    if (::bind(escuta_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(escuta_, 16) != 0)
        throw std::runtime_error("proxy: cannot listen");
    // Started last, because serve() uses the listening socket, the pipe and servidor_ from its
    // first round.
    thread_ = std::thread([this] { serve(); });
}

ProxyPostgres::~ProxyPostgres()
{
    const char fim = 0;
    (void)!::write(acorda_[1], &fim, 1);
    // Joined before the descriptors are closed, as serve() polls them until it has read the 0.
    thread_.join();
    ::close(escuta_);
    ::close(acorda_[0]);
    ::close(acorda_[1]);
}

QString ProxyPostgres::uri(const QString& target) const
{
    QUrl url(target);
    QUrlQuery query(url.query());
    // Only the host changes. The old one is removed first, since addQueryItem() would add a second
    // host beside it.
    query.removeAllQueryItems(QStringLiteral("host"));
    query.addQueryItem(QStringLiteral("host"), pasta_.path());
    url.setQuery(query);
    return url.toString();
}

void ProxyPostgres::cortaNoCommit(bool chega)
{
    // Stored before armado_: serve() looks at armado_ first, so once it finds the cut armed it
    // also finds the matching choice.
    chega_ = chega;
    armado_ = true;
}

void ProxyPostgres::silencia(bool silencio)
{
    silencio_ = silencio;
    // Any byte but 0 just restarts the round, so the poll set is rebuilt under the new silencio_.
    // A poll already waiting would otherwise keep its old set.
    const char acorda = 1;
    (void)!::write(acorda_[1], &acorda, 1);
}

void ProxyPostgres::serve()
{
    std::vector<Par> pares;
    char buffer[65536];
    for (;;) {
        std::vector<pollfd> fds { { acorda_[0], POLLIN, 0 } };
        // Only the pipe is watched while silent. Unread bytes stay in the kernel's socket buffers
        // and new connections in the listen queue, and both are taken up when the silence ends.
        if (silencio_) {
            if (::poll(fds.data(), fds.size(), -1) <= 0)
                continue;
        } else {
            fds.push_back({ escuta_, POLLIN, 0 });
            for (const Par& p : pares) {
                fds.push_back({ p.cliente, POLLIN, 0 });
                fds.push_back({ p.servidor, POLLIN, 0 });
            }
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
        }
        if (fds[0].revents) {
            char acorda = 0;
            if (::read(acorda_[0], &acorda, 1) != 1 || acorda == 0)
                break;
            continue;
        }
        if (fds[1].revents & POLLIN) {
            Par p;
            p.cliente = ::accept(escuta_, nullptr, nullptr);
            p.servidor = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const sockaddr_un a = enderecoDe(servidor_);
            if (::connect(p.servidor, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0)
                pares.push_back(p);
            else
                p.fecha();
        }
        for (size_t i = 0; i < pares.size(); ++i) {
            Par& p = pares[i];
            const pollfd& doCliente = fds[2 + 2 * i];
            const pollfd& doServidor = fds[3 + 2 * i];
            bool aberto = true;
            if (doCliente.revents) {
                const ssize_t n = ::recv(p.cliente, buffer, sizeof buffer, 0);
                const bool commit = n > 0 && armado_ && QByteArray::fromRawData(buffer, n).contains("COMMIT");
                if (commit) {
                    // Disarmed by the first COMMIT seen from any client, so one request cuts one
                    // connection.
                    armado_ = false;
                    p.cortando = true;
                }
                // The whole chunk is dropped, including statements that came before the COMMIT in
                // it. Closing the server's side then makes PostgreSQL roll back the open
                // transaction.
                if (commit && !chega_) {
                    cortou_ = true;
                    aberto = false;
                } else {
                    aberto = n > 0 && escreveTudo(p.servidor, buffer, n);
                }
            }
            if (aberto && doServidor.revents) {
                const ssize_t n = ::recv(p.servidor, buffer, sizeof buffer, 0);
                aberto = n > 0;
                if (aberto && p.cortando) {
                    // The server's command tag for the COMMIT: it committed. Nothing of its
                    // answer goes to the client.
                    p.retido.append(buffer, n);
                    // The literal's written \0 counts, so seven bytes are sought: the tag and its
                    // terminator. The search runs over everything held back, as the tag may be
                    // split between two reads.
                    if (p.retido.contains(QByteArrayLiteral("COMMIT\0"))) {
                        // Set before the sockets are closed, so a client that notices the loss
                        // already finds cortou() true.
                        cortou_ = true;
                        aberto = false;
                    }
                } else if (aberto) {
                    aberto = escreveTudo(p.cliente, buffer, n);
                }
            }
            if (!aberto)
                p.fecha();
        }
        // Erased after the loop, because removing a pair inside it would shift the later ones away
        // from their entries in fds.
        std::erase_if(pares, [](const Par& p) { return p.cliente < 0; });
    }
    for (Par& p : pares)
        p.fecha();
}

} // namespace testsupport
