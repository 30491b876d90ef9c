#pragma once

#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

namespace testsupport
{

// Stands between the tests' PostgreSQL server and its clients, on a socket folder of its own, and
// fails the network on request: the bytes go through as they come until then.
class ProxyPostgres
{
public:
    // Serves the server of `serverUri` (a URI with host=<socket folder> and port=<n>).
    explicit ProxyPostgres(const QString& serverUri);
    ~ProxyPostgres();
    ProxyPostgres(const ProxyPostgres&) = delete;
    ProxyPostgres& operator=(const ProxyPostgres&) = delete;

    // `target` (a database on the same server) reached through the proxy.
    QString uri(const QString& target) const;

    // The network fails at the next COMMIT a client sends: with `chega`, the COMMIT reaches the
    // server, which commits, and its answer never reaches the client; without, the COMMIT is lost
    // on the way (with what was sent along with it). Either way the connection is closed.
    void cortaNoCommit(bool chega);
    // True once a connection was closed that way.
    bool cortou() const { return cortou_; }
    // A server that does not answer: while silent, nothing goes through either way and new
    // connections wait unanswered; the connections stay open.
    void silencia(bool silencio);

private:
    void serve();

    QTemporaryDir pasta_;
    QString servidor_; // the server's socket file
    int porta_ = 0;
    int escuta_ = -1;
    int acorda_[2] { -1, -1 }; // written to wake serve(): 0 ends it
    std::atomic<bool> armado_ { false };
    std::atomic<bool> chega_ { true };
    std::atomic<bool> cortou_ { false };
    std::atomic<bool> silencio_ { false };
    std::thread thread_;
};

} // namespace testsupport
