// The OPC client library against a peer on loopback that answers the channel's opening with what a
// hostile or broken server could send: every case ends in a clean failure of the call, by its
// deadline, with bounded memory, never a crash or a hang.
#include "opc/Encoder.h"
#include "opc/WTClient.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

enum class Modo {
    AninhamentoProfundo, // diagnostic information nested a million levels, over many chunks
    ContinuacaoSemFim, // continuation chunks that never end
    BlocoGrandeDemais, // one chunk larger than the receive buffer the client announced
    GotejamentoAlheio, // a chunk of another request every 200 ms, for ever
};

// A listener on loopback and the framing of whole messages: type, chunk flag, size, body.
class PeerLoopback
{
public:
    PeerLoopback()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t n = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        endereco_ = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    }
    ~PeerLoopback() { ::close(fd_); }

    const char* endereco() const { return endereco_.c_str(); }

protected:
    // The next connection; the peer never blocks for long on a client that stopped reading.
    int aceitar()
    {
        const int c = ::accept(fd_, nullptr, nullptr);
        timeval limite { 2, 0 };
        if (c >= 0)
            ::setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &limite, sizeof limite);
        return c;
    }
    void pararDeOuvir() { ::shutdown(fd_, SHUT_RDWR); }

    // The body of the next message; empty when the client closed.
    static std::string receber(int c)
    {
        char cabecalho[8];
        if (::recv(c, cabecalho, 8, MSG_WAITALL) != 8)
            return {};
        uint32_t tamanho = 0;
        std::memcpy(&tamanho, cabecalho + 4, 4);
        std::string resto(tamanho - 8, '\0');
        return ::recv(c, resto.data(), resto.size(), MSG_WAITALL) == ssize_t(resto.size()) ? resto : "";
    }
    static bool enviar(int c, const char* tipo, const std::string& corpo)
    {
        const uint32_t tamanho = uint32_t(8 + corpo.size());
        std::string m(tipo, 4);
        m.append(reinterpret_cast<const char*>(&tamanho), 4);
        m += corpo;
        return ::send(c, m.data(), m.size(), MSG_NOSIGNAL) == ssize_t(m.size());
    }
    static std::string ack()
    {
        opcua::Encoder e;
        for (uint32_t v : { 0u, 65536u, 65536u, 0u, 0u })
            e.uint32(v);
        return e.bytes();
    }

private:
    int fd_ = -1;
    std::string endereco_;
};

// Answers the channel's opening with the hostility of its mode.
class PeerHostil : public PeerLoopback
{
public:
    explicit PeerHostil(Modo modo)
        : modo_(modo)
        , thread_([this] { atender(); })
    {
    }
    ~PeerHostil()
    {
        fim_ = true;
        pararDeOuvir();
        thread_.join();
    }

private:
    void atender()
    {
        const int c = aceitar();
        if (c < 0)
            return;
        if (!receber(c).empty())
            enviar(c, "ACKF", ack());
        const std::string opn = receber(c);
        if (!opn.empty())
            responder(c, pedidoDoOpn(opn));
        ::close(c);
    }

    void responder(int c, uint32_t pedido)
    {
        switch (modo_) {
        case Modo::AninhamentoProfundo: {
            std::string corpo = cabecalhoResposta();
            corpo += std::string(1000000, '\x40') + '\0';
            for (size_t i = 0; i < corpo.size() && !fim_; i += 60000) {
                const bool ultimo = i + 60000 >= corpo.size();
                if (!enviar(c, ultimo ? "OPNF" : "OPNC", seguranca(pedido) + corpo.substr(i, 60000)))
                    return;
            }
            break;
        }
        case Modo::ContinuacaoSemFim:
            while (!fim_ && enviar(c, "OPNC", seguranca(pedido) + std::string(60000, '\x40'))) { }
            break;
        case Modo::BlocoGrandeDemais:
            enviar(c, "OPNF", seguranca(pedido) + cabecalhoResposta() + std::string(1 << 20, '\0'));
            break;
        case Modo::GotejamentoAlheio:
            while (!fim_ && enviar(c, "OPNF", seguranca(pedido + 1000) + cabecalhoResposta()))
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            break;
        }
    }

    // Channel id, security policy None, no certificates, a sequence number and the request answered.
    static std::string seguranca(uint32_t pedido)
    {
        opcua::Encoder e;
        e.uint32(1);
        e.string("http://opcfoundation.org/UA/SecurityPolicy#None");
        e.nullString();
        e.nullString();
        e.uint32(1);
        e.uint32(pedido);
        return e.bytes();
    }

    // An OpenSecureChannel response header up to its diagnostic information.
    static std::string cabecalhoResposta()
    {
        opcua::Encoder e;
        e.nodeId(opcua::NodeId::numericId(0, 449));
        e.int64(0);
        e.uint32(1);
        e.uint32(0);
        return e.bytes();
    }

    static uint32_t pedidoDoOpn(const std::string& m)
    {
        size_t p = 4; // channel id
        for (int i = 0; i < 3; ++i) { // policy, certificate, thumbprint
            int32_t n = 0;
            std::memcpy(&n, m.data() + p, 4);
            p += 4 + size_t(std::max(n, 0));
        }
        uint32_t pedido = 0;
        std::memcpy(&pedido, m.data() + p + 4, 4);
        return pedido;
    }

    Modo modo_;
    std::atomic<bool> fim_ { false };
    std::thread thread_;
};

class PeerHostilTest : public ::testing::TestWithParam<Modo>
{
protected:
    void SetUp() override { setenv("WTCLIENT_TIMEOUT_MS", "1500", 1); }
    void TearDown() override { unsetenv("WTCLIENT_TIMEOUT_MS"); }
};

TEST_P(PeerHostilTest, theConnectFailsCleanlyByItsDeadline)
{
    PeerHostil peer(GetParam());
    const auto inicio = Clock::now();
    EXPECT_EQ(ConnectOPC("", peer.endereco(), -1), -1);
    // One deadline for the whole call, whatever the peer keeps sending; generous for a loaded machine.
    EXPECT_LT(Clock::now() - inicio, std::chrono::seconds(6));
}

std::string nomeModo(const ::testing::TestParamInfo<Modo>& info)
{
    static const char* const nomes[]
        = { "AninhamentoProfundo", "ContinuacaoSemFim", "BlocoGrandeDemais", "GotejamentoAlheio" };
    return nomes[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Modos, PeerHostilTest,
    ::testing::Values(Modo::AninhamentoProfundo, Modo::ContinuacaoSemFim, Modo::BlocoGrandeDemais,
        Modo::GotejamentoAlheio),
    nomeModo);

// A peer that frames its answers properly but fills them with seeded random bytes: every connect
// fails cleanly, whatever the bytes say.
class PeerAleatorio : public PeerLoopback
{
public:
    // Answers `vezes` connections: HEL gets a real ACK, OPN a well-framed random answer.
    void atender(int vezes, unsigned semente)
    {
        std::mt19937 rng(semente);
        for (int i = 0; i < vezes; ++i) {
            const int c = aceitar();
            if (c < 0)
                return;
            if (!receber(c).empty())
                enviar(c, "ACKF", ack());
            if (!receber(c).empty()) {
                std::string corpo;
                // Half of them carry a valid channel, security and sequence header, so the random
                // part reaches the response decoding.
                if (rng() % 2) {
                    corpo = std::string("\1\0\0\0", 4) + std::string("\0\0\0\0", 4) + std::string(8, '\xff')
                        + std::string("\1\0\0\0\1\0\0\0", 8) + std::string("\1\0\xc1\1", 4);
                }
                for (unsigned n = rng() % 120; n > 0; --n)
                    corpo += char(rng() % 4 ? rng() % 4 : rng());
                enviar(c, "OPNF", corpo);
            }
            ::close(c);
        }
    }
};

TEST(PeerAleatorioTest, randomAnswersFailCleanly)
{
    setenv("WTCLIENT_TIMEOUT_MS", "300", 1);
    PeerAleatorio peer;
    constexpr int kVezes = 300;
    std::thread t([&] { peer.atender(kVezes, 20261215); });
    int conectadas = 0;
    for (int i = 0; i < kVezes; ++i)
        conectadas += ConnectOPC("", peer.endereco(), -1) != -1;
    t.join();
    EXPECT_EQ(conectadas, 0);
    unsetenv("WTCLIENT_TIMEOUT_MS");
}

} // namespace
