// The OPC client library against the OPC UA tag server simulator, through its C entry points.
#include "opc/WTClient.h"
#include "tests/support/SimProcess.h"

#include <QTcpServer>
#include <gtest/gtest.h>
#include <thread>

namespace
{

// Listening on port 0 makes the system pick an unused port. The listener closes when s goes out of
// scope, which is what lets the simulator, or nobody at all, have that port afterwards.
quint16 portoLivre()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// The braces zero the fields that are not set here, and snprintf cuts a text that is too long to
// fit, still terminating it.
WtValue texto(const char* t)
{
    WtValue v {};
    v.kind = WT_TEXT;
    std::snprintf(v.text, sizeof v.text, "%s", t);
    return v;
}

// One server for the suite: it takes seconds to start.
class WTClientTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        servidor = new SimProcess(QStringLiteral("sim_opcua"));
        endereco = QStringLiteral("opc.tcp://127.0.0.1:%1").arg(portoLivre()).toStdString();
        const QString porta = QString::fromStdString(endereco).section(QLatin1Char(':'), -1);
        // Short-lived channel tokens: a client that does not renew them loses its channel.
        ASSERT_TRUE(servidor->start({ "--port", porta, "--token-lifetime", "2500" }, 60000));
    }
    static void TearDownTestSuite()
    {
        delete servidor;
        servidor = nullptr;
    }

    // Each test gets its own connection and group on the shared server. A fatal failure here makes
    // gtest skip the test body, so the bodies can count on both handles being positive.
    void SetUp() override
    {
        conexao = ConnectOPC("", endereco.c_str(), -1);
        ASSERT_GT(conexao, 0);
        int32_t taxa = 0;
        float banda = 0;
        grupo = AddOPCGroup(conexao, "", &taxa, &banda);
        ASSERT_GT(grupo, 0);
    }
    void TearDown() override { DisconnectOPC(conexao); }

    int32_t item(const char* nome) { return AddOPCItem(conexao, grupo, nome); }

    // The checks are EXPECT because ASSERT needs a function returning void. A failed read is
    // therefore recorded and the test goes on with whatever v holds, so a wrong value reported
    // after it may be just a consequence.
    WtValue ler(int32_t handle)
    {
        WtValue v {};
        int64_t hora = 0;
        int32_t qualidade = 0;
        EXPECT_EQ(ReadOPCItem(conexao, grupo, handle, &v, &hora, &qualidade), 0);
        EXPECT_EQ(qualidade, 192);
        EXPECT_GT(hora, 0);
        return v;
    }

    static inline SimProcess* servidor = nullptr;
    static inline std::string endereco;
    int32_t conexao = -1;
    int32_t grupo = -1;
};

TEST_F(WTClientTest, listsTheServersTagsByNodeId)
{
    const int32_t n = NumberOfOPCItems(conexao);
    // The count agrees with Tag[0] to Tag[31], 32 names, plus Write and Ident; a tag added to the
    // simulator changes it.
    ASSERT_EQ(n, 34);
    QStringList nomes;
    char nome[100];
    for (int32_t i = 0; i < n; ++i) {
        ASSERT_EQ(GetOPCItemName(conexao, i, nome, sizeof nome), 0);
        nomes << QString::fromUtf8(nome);
    }
    EXPECT_TRUE(nomes.contains("ns=1;s=Write"));
    EXPECT_TRUE(nomes.contains("ns=1;s=Ident"));
    EXPECT_TRUE(nomes.contains("ns=1;s=Tag[31]"));
    // Indexes run from 0 to n - 1, so n is the first one past the end.
    EXPECT_EQ(GetOPCItemName(conexao, n, nome, sizeof nome), -1);
    // A short buffer gets the name cut, still terminated.
    ASSERT_EQ(GetOPCItemName(conexao, 0, nome, 4), 0);
    EXPECT_EQ(std::strlen(nome), 3u);
}

TEST_F(WTClientTest, readsTheBoxThatTheControllerPublishes)
{
    const int32_t ident = item("ns=1;s=Ident");
    const int32_t primeiro = item("ns=1;s=Tag[0]");
    const int32_t ultimo = item("ns=1;s=Tag[31]");
    ASSERT_GT(ident, 0);
    ASSERT_GT(primeiro, 0);
    ASSERT_GT(ultimo, 0);
    // The pieces join into one 32-character box, 1 + 9 + 10 + 10 + 2, one character for each of
    // Tag[0] to Tag[31]. The first is 'A' and the last '9', which is what the reads below look
    // for.
    ASSERT_EQ(servidor->command("box A"
                                "234567890"
                                "1234567890"
                                "1234567890"
                                "19"),
        "OK box");
    WtValue v = ler(ident);
    EXPECT_EQ(v.kind, WT_INTEGER);
    EXPECT_EQ(v.integer, 1);
    // A tag carries its character's code as an integer: 65 for 'A', 57 for '9'.
    EXPECT_EQ(ler(primeiro).integer, 'A');
    EXPECT_EQ(ler(ultimo).integer, '9');
}

TEST_F(WTClientTest, writesTextToAnIntegerTagAsItsNumber)
{
    const int32_t escrita = item("ns=1;s=Write");
    ASSERT_GT(escrita, 0);
    for (const char* valor : { "1", "0" }) {
        const WtValue v = texto(valor);
        ASSERT_EQ(WriteOPCItem(conexao, grupo, escrita, &v, 0), 0);
        // The simulator's own output shows that the write reached it; the read after it shows that
        // the tag now gives the number back, 1 for the text "1".
        EXPECT_EQ(servidor->waitForLine("WRITE Write"), QStringLiteral("WRITE Write ") + valor);
        EXPECT_EQ(ler(escrita).integer, std::atoi(valor));
    }
}

TEST_F(WTClientTest, refusesWhatCannotBeDone)
{
    EXPECT_EQ(item("ns=1;s=NoSuchTag"), -1);
    EXPECT_EQ(item("not a node id"), -1);
    EXPECT_EQ(AddOPCItem(conexao, grupo + 100, "ns=1;s=Ident"), -1);
    const int32_t escrita = item("ns=1;s=Write");
    // None of these is a whole number that fits the tag: "abc" has no digits, 99999999999 is
    // beyond the 32-bit maximum of 2147483647, and "1.5" has a fraction.
    for (const char* ruim : { "abc", "", "99999999999", "1.5" }) {
        const WtValue v = texto(ruim);
        EXPECT_EQ(WriteOPCItem(conexao, grupo, escrita, &v, 0), -1) << ruim;
    }
    WtValue v {};
    EXPECT_EQ(ReadOPCItem(conexao, grupo, escrita + 100, &v, nullptr, nullptr), -1);
    EXPECT_EQ(ReadOPCItem(conexao + 100, grupo, escrita, &v, nullptr, nullptr), -1);
    // The item goes first, while its group still exists, so the failing read below is due to the
    // removed item and not to a missing group. Removing the group twice shows that its handle
    // stops being valid.
    EXPECT_EQ(RemoveOPCItem(conexao, grupo, escrita), 0);
    EXPECT_EQ(ReadOPCItem(conexao, grupo, escrita, &v, nullptr, nullptr), -1);
    EXPECT_EQ(RemoveOPCGroup(conexao, grupo), 0);
    EXPECT_EQ(RemoveOPCGroup(conexao, grupo), -1);
}

// The station writes from its main thread while its reading thread polls, on one connection.
TEST_F(WTClientTest, callsFromTwoThreadsDoNotMixOnTheWire)
{
    const int32_t escrita = item("ns=1;s=Write");
    const int32_t ident = item("ns=1;s=Ident");
    int falhas = 0;
    // Each thread counts in its own variable, so no lock is needed: falhas belongs to this thread
    // until join(), and is read after it. Both items are added before the thread starts, which
    // leaves just writes and reads to overlap.
    std::thread escritor([&] {
        for (int i = 0; i < 50; ++i) {
            const WtValue v = texto(i % 2 ? "1" : "0");
            falhas += WriteOPCItem(conexao, grupo, escrita, &v, 0) != 0;
        }
    });
    int falhasLeitura = 0;
    for (int i = 0; i < 50; ++i) {
        WtValue v {};
        falhasLeitura += ReadOPCItem(conexao, grupo, ident, &v, nullptr, nullptr) != 0;
    }
    escritor.join();
    EXPECT_EQ(falhas, 0);
    EXPECT_EQ(falhasLeitura, 0);
}

// The suite's server grants 2.5 s tokens: these reads go through renewals of the channel's token.
TEST_F(WTClientTest, keepsItsChannelPastTheTokensLifetime)
{
    const int32_t ident = item("ns=1;s=Ident");
    int falhas = 0;
    // Ten pauses of 500 ms make at least 5 s, twice the 2.5 s lifetime, so the channel cannot last
    // to the end on its first token. The pauses also leave the client idle between calls.
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        WtValue v {};
        falhas += ReadOPCItem(conexao, grupo, ident, &v, nullptr, nullptr) != 0;
    }
    EXPECT_EQ(falhas, 0);
}

TEST(WTClientDate, fileTimeBecomesAnAutomationDate)
{
    // A file time counts 100 ns steps from 1601. The first term is midnight of 2000-01-01 and the
    // second is 12 h: 43200 s × 10,000,000 steps.
    const int64_t meioDia2000 = 125911584000000000LL + 432000000000LL; // 2000-01-01 12:00 UTC
    double data = 0;
    ASSERT_EQ(ConvertFileTimeToVBDate(&meioDia2000, &data), 0);
    // An automation date counts days from 1899-12-30 with the time as a fraction: day 36526 is
    // 2000-01-01 and .5 is noon.
    EXPECT_DOUBLE_EQ(data, 36526.5);
}

TEST(WTClientSemServidor, failsInsteadOfWaiting)
{
    // The variable belongs to the whole process, so it is unset at the end to keep the short limit
    // out of the tests that follow.
    qputenv("WTCLIENT_TIMEOUT_MS", "300");
    // Nobody listening, a listener that never answers, a name that is no endpoint.
    EXPECT_EQ(ConnectOPC("", QStringLiteral("opc.tcp://127.0.0.1:%1").arg(portoLivre()).toLatin1(), -1), -1);
    // The system completes the TCP handshake for a listening socket, but no code here accepts or
    // answers, so the connection opens and then stays silent.
    QTcpServer mudo;
    ASSERT_TRUE(mudo.listen(QHostAddress::LocalHost, 0));
    EXPECT_EQ(ConnectOPC("", QStringLiteral("127.0.0.1:%1").arg(mudo.serverPort()).toLatin1(), -1), -1);
    EXPECT_EQ(ConnectOPC("", "", -1), -1);
    // The .invalid domain is reserved and never resolves, so this fails at the name lookup.
    EXPECT_EQ(ConnectOPC("", "opc.tcp://no-such-host.invalid:4840", -1), -1);
    qunsetenv("WTCLIENT_TIMEOUT_MS");
}

TEST(WTClientServidorCaiu, readsFailAndTheNextServerIsReachedAgain)
{
    qputenv("WTCLIENT_TIMEOUT_MS", "2000");
    // The port is chosen once because the second server must come up at the address the client
    // already knows.
    const quint16 porta = portoLivre();
    const std::string endereco = QStringLiteral("opc.tcp://127.0.0.1:%1").arg(porta).toStdString();
    auto servidor = std::make_unique<SimProcess>(QStringLiteral("sim_opcua"));
    ASSERT_TRUE(servidor->start({ "--port", QString::number(porta) }, 60000));
    const int32_t c = ConnectOPC("", endereco.c_str(), -1);
    ASSERT_GT(c, 0);
    const int32_t g = AddOPCGroup(c, "", nullptr, nullptr);
    const int32_t i = AddOPCItem(c, g, "ns=1;s=Ident");
    ASSERT_GT(i, 0);
    servidor->stop();
    WtValue v {};
    // Two reads, so that both the call that meets the lost server and the one after it must report
    // failure.
    EXPECT_EQ(ReadOPCItem(c, g, i, &v, nullptr, nullptr), -1);
    EXPECT_EQ(ReadOPCItem(c, g, i, &v, nullptr, nullptr), -1);

    servidor = std::make_unique<SimProcess>(QStringLiteral("sim_opcua"));
    ASSERT_TRUE(servidor->start({ "--port", QString::number(porta) }, 60000));
    // The handles c, g and i date from before the stop and nothing is added again: the same
    // connection must work on the new server.
    EXPECT_EQ(ReadOPCItem(c, g, i, &v, nullptr, nullptr), 0);
    DisconnectOPC(c);
    qunsetenv("WTCLIENT_TIMEOUT_MS");
}

} // namespace
