#pragma once

#include <QByteArray>
#include <QList>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

// A bare HTTP/1.1 client on a TCP socket to 127.0.0.1, so a test writes exactly the bytes it
// means (any Host:, a declared body it never sends, a connection left idle).
namespace painelteste
{

struct RespostaCrua {
    int status = 0; // 0: no answer
    QByteArray cabecalhos;
    QByteArray corpo;
};

class ClienteHttp
{
public:
    explicit ClienteHttp(quint16 porta)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(porta);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
            if (fd_ >= 0)
                ::close(fd_);
            throw std::runtime_error("cannot connect");
        }
    }
    ~ClienteHttp() { ::close(fd_); }
    ClienteHttp(const ClienteHttp&) = delete;
    ClienteHttp& operator=(const ClienteHttp&) = delete;

    // False once the server no longer takes bytes.
    bool enviar(const QByteArray& dados)
    {
        for (qsizetype feito = 0; feito < dados.size();) {
            pollfd p { fd_, POLLOUT, 0 };
            if (::poll(&p, 1, 5000) <= 0)
                return false;
            const ssize_t n
                = ::send(fd_, dados.constData() + feito, size_t(dados.size() - feito), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            feito += n;
        }
        return true;
    }

    // One response (its Content-Length decides where it ends), waiting at most `limiteMs`.
    RespostaCrua ler(int limiteMs = 5000)
    {
        const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(limiteMs);
        RespostaCrua r;
        for (;;) {
            const qsizetype separador = lido_.indexOf("\r\n\r\n");
            if (separador >= 0) {
                const QByteArray cabecalhos = lido_.left(separador);
                const qsizetype tamanho = valor(cabecalhos, "content-length").toLongLong();
                if (lido_.size() >= separador + 4 + tamanho) {
                    r.status = cabecalhos.mid(9, 3).toInt();
                    r.cabecalhos = cabecalhos;
                    r.corpo = lido_.mid(separador + 4, tamanho);
                    lido_.remove(0, separador + 4 + tamanho);
                    return r;
                }
            }
            if (!receber(fim))
                return r;
        }
    }

    // Whether the server closes the connection within `limiteMs` (what it sent meanwhile is
    // kept for ler()).
    bool fechadaPeloServidor(int limiteMs)
    {
        const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(limiteMs);
        while (receber(fim)) { }
        return fechada_;
    }

    QByteArray pedir(const QByteArray& caminho, const QByteArray& host, const QByteArray& extra = {})
    {
        return "GET " + caminho + " HTTP/1.1\r\nHost: " + host + "\r\n" + extra + "\r\n";
    }

    static QByteArray valor(const QByteArray& cabecalhos, const QByteArray& nome)
    {
        for (const QByteArray& linha : cabecalhos.split('\n')) {
            const qsizetype doisPontos = linha.indexOf(':');
            if (doisPontos > 0 && linha.left(doisPontos).trimmed().toLower() == nome)
                return linha.mid(doisPontos + 1).trimmed();
        }
        return {};
    }

private:
    // False at the end of the stream or of the time.
    bool receber(std::chrono::steady_clock::time_point fim)
    {
        const auto resta
            = std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now());
        pollfd p { fd_, POLLIN, 0 };
        if (resta.count() <= 0 || ::poll(&p, 1, int(resta.count())) <= 0)
            return false;
        char buffer[65536];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            fechada_ = true;
            return false;
        }
        lido_.append(buffer, n);
        return true;
    }

    int fd_ = -1;
    QByteArray lido_;
    bool fechada_ = false;
};

} // namespace painelteste
