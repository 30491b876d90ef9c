// Seeded random, truncated, oversized and nested input against the OPC client's decoding: every
// function either takes the bytes or throws opcua::Error, and nothing grows past the limits.
#include "opc/Encoder.h"
#include "opc/Error.h"
#include "opc/Messages.h"
#include "tests/fuzz/Fuzz.h"

#include <functional>

namespace
{
using namespace opcua;

// What the parsers are given: a valid message of each kind, so that mutations reach deep into it.
std::string cabecalhoServico(uint32_t tipo, uint32_t status = 0)
{
    Encoder e;
    e.nodeId(NodeId::numericId(0, tipo));
    e.int64(0);
    e.uint32(1);
    e.uint32(status);
    // These last three fields take 1, 4 and 3 bytes. nestingIsRefusedPastItsLimit counts back over
    // them to find the mask, so a change here needs one there.
    e.byte(0); // no diagnostics
    e.int32(-1); // string table
    e.emptyExtensionObject();
    return e.bytes();
}

// Body of a read response with a single result, the Int32 65; it carries no header, as readResult
// takes what serviceResult leaves.
std::string leitura()
{
    Encoder e;
    e.int32(1);
    // The mask announces which fields follow: 0x01 for the value, 0x04 for the source time. The
    // type byte, the value and the time must then come in that order.
    e.byte(0x05); // value and source time
    e.byte(6); // Int32
    e.int32(65);
    e.int64(132000000000000000LL);
    e.int32(-1); // diagnostic infos
    return e.bytes();
}

// Body of a browse response: one result with a good status, the continuation point "cont" and two
// references, Tag[0] and Tag[1].
std::string navegacao()
{
    Encoder e;
    e.int32(1);
    e.uint32(0);
    e.string("cont");
    e.int32(2);
    for (int i = 0; i < 2; ++i) {
        e.nodeId(NodeId::numericId(0, 47));
        e.boolean(true);
        e.nodeId(NodeId::parse("ns=1;s=Tag[" + std::to_string(i) + "]"));
        e.uint16(1);
        e.string("Tag");
        // 0x03 announces both locale and text, so two strings follow; with one bit less, the
        // second would be read as the next field.
        e.byte(0x03);
        e.string("en");
        e.string("Tag");
        e.int32(2);
        e.nodeId(NodeId::numericId(0, 63));
    }
    return e.bytes();
}

// Body of a create-session response: two node ids, the timeout, the nonce, an absent certificate
// and an array of one endpoint, whose only user token policy is "anon".
std::string sessao()
{
    Encoder e;
    e.nodeId(NodeId::numericId(1, 7));
    e.nodeId(NodeId::numericId(1, 8));
    e.float64(60000);
    e.string("nonce");
    e.nullString();
    e.int32(1);
    e.string("opc.tcp://x:1");
    e.string("urn:s");
    e.string("urn:p");
    // Text without locale, so a single string follows, unlike the 0x03 in navegacao.
    e.byte(0x02);
    e.string("s");
    e.int32(0);
    e.nullString();
    e.nullString();
    e.int32(0);
    e.nullString();
    e.int32(1); // security mode None
    e.string("http://opcfoundation.org/UA/SecurityPolicy#None");
    e.int32(1);
    e.string("anon");
    e.int32(0);
    e.nullString();
    e.nullString();
    e.nullString();
    e.nullString();
    e.byte(0);
    return e.bytes();
}

// The table is built once, at the first call. Results are thrown away, since the mutation test
// only looks at how a parser ends.
const std::vector<std::function<void(std::string_view)>>& parsers()
{
    static const std::vector<std::function<void(std::string_view)>> todos = {
        [](std::string_view b) { (void)serviceResult(b, 634); },
        [](std::string_view b) { (void)readResult(b); },
        [](std::string_view b) {
            // A new list per call, so that references from earlier inputs do not pile up over the
            // run.
            References r;
            (void)browseResult(b, r);
        },
        [](std::string_view b) { (void)createSessionResult(b); },
        [](std::string_view b) { activateSessionResult(b); },
        [](std::string_view b) { writeResult(b); },
        [](std::string_view b) { (void)openResult(b); },
        [](std::string_view b) { (void)errorMessage(b); },
        [](std::string_view b) { (void)chunkRoute("MSG", b); },
        [](std::string_view b) { (void)chunkRoute("OPN", b); },
    };
    return todos;
}

const std::vector<std::string>& validas()
{
    // The first entry has a header, so it gets through serviceResult; the others start at the
    // body, where the parsers of bodies begin.
    static const std::vector<std::string> todas
        = { cabecalhoServico(634) + leitura(), leitura(), navegacao(), sessao() };
    return todas;
}

// Takes or throws Error: anything else (another exception, a crash under the sanitizers) fails.
void tomaOuRecusa(const std::function<void(std::string_view)>& parser, const std::string& bytes)
{
    try {
        parser(bytes);
    } catch (const Error&) {
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected exception: " << e.what();
    }
}

// A length field somewhere set to what a hostile peer would write.
void comprimentoHostil(std::mt19937& rng, std::string& m)
{
    // There is no room for a four-byte length, and size - 3 below would be zero or wrap around.
    if (m.size() < 4)
        return;
    static const int32_t valores[] = { -1, -2, 0x7FFFFFFF, 0x10000, 1 << 30, 65535 };
    const int32_t v = valores[rng() % std::size(valores)];
    // The last offset is size - 4, so all four bytes fit: a message of 10 bytes gives offsets 0 to
    // 6. The place is arbitrary and need not be a real length field.
    const size_t em = rng() % (m.size() - 3);
    // Lowest byte first, as the protocol writes integers: 0x10000 becomes 00 00 01 00.
    for (int i = 0; i < 4; ++i)
        m[em + i] = char((uint32_t(v) >> (8 * i)) & 0xFF);
}

std::string mutada(std::mt19937& rng)
{
    // One input in four is plain noise; the others start from a valid message.
    std::string m = rng() % 4 == 0 ? fuzz::bytesAleatorios(rng, 300) : validas()[rng() % validas().size()];
    switch (rng() % 4) {
    case 0: // truncated
        m.resize(m.empty() ? 0 : rng() % m.size());
        break;
    case 1: // bytes changed
        // One to four changes, which may hit the same byte or write the value already there. The
        // result can therefore still be valid, which is why the test accepts both outcomes.
        for (int n = 1 + int(rng() % 4); n > 0 && !m.empty(); --n)
            m[rng() % m.size()] = char(rng());
        break;
    case 2: // oversized lengths
        comprimentoHostil(rng, m);
        break;
    default: // extended with garbage
        m += fuzz::bytesAleatorios(rng, 64);
    }
    return m;
}

TEST(DecodificadorOPC, validMessagesAreTaken)
{
    // Proves the samples themselves: if they were refused at the first field, mutations of them
    // would never reach the deeper decoding.
    EXPECT_EQ(readResult(leitura()).integer, 65);
    References r;
    EXPECT_EQ(browseResult(navegacao(), r), "cont");
    EXPECT_EQ(r.size(), 2u);
    EXPECT_EQ(createSessionResult(sessao()).anonymousPolicy, "anon");
    // serviceResult checks the header and returns what follows it, here the read body unchanged.
    EXPECT_EQ(serviceResult(cabecalhoServico(634) + leitura(), 634), leitura());
    // The top bit of a status marks it as bad, so the header is refused although it is well
    // formed.
    EXPECT_THROW(serviceResult(cabecalhoServico(634, 0x80000000u), 634), Error);
}

TEST(DecodificadorOPC, mutatedMessagesAreTakenOrRefused)
{
    fuzz::repetir([](std::mt19937& rng) {
        const std::string m = mutada(rng);
        for (const auto& parser : parsers())
            tomaOuRecusa(parser, m);
    });
}

// Diagnostic information nests one level per byte: up to the limit it is taken, past it refused,
// also a million levels deep.
TEST(DecodificadorOPC, nestingIsRefusedPastItsLimit)
{
    fuzz::repetir(
        [](std::mt19937& rng) {
            // Half of the runs draw 0 to 63 levels, so that shallow nesting is not lost among
            // draws up to 999999.
            const int niveis = rng() % 2 ? int(rng() % 64) : int(rng() % 1000000);
            std::string m = cabecalhoServico(634);
            const size_t diagnostico = m.size() - 3 - 4 - 1; // before extension object, string table, mask
            // Each 0x40 says only that an inner diagnostic info follows, and the header's own zero
            // mask closes the innermost: three levels read 40 40 40 00.
            m.insert(diagnostico, std::string(size_t(niveis), '\x40'));
            if (niveis <= Decoder::kMaxNesting)
                EXPECT_NO_THROW((void)serviceResult(m, 634)) << niveis;
            else
                EXPECT_THROW((void)serviceResult(m, 634), Error) << niveis;
        },
        20);
}

TEST(DecodificadorOPC, chunkHeadersAboveTheReceiveBufferAreRefused)
{
    fuzz::repetir([](std::mt19937& rng) {
        Encoder e;
        static const char* const tipos[] = { "MSG", "OPN", "ERR", "ACK", "CLO", "HEL", "XYZ" };
        e.raw(tipos[rng() % std::size(tipos)]);
        e.byte(uint8_t("FCAX"[rng() % 4]));
        // Half of the sizes lie below twice the buffer, which puts them on both sides of the
        // limit; the rest spread over all 32 bits.
        const uint32_t tamanho = rng() % 2 ? rng() % (2 * kReceiveBufferSize) : uint32_t(rng());
        e.uint32(tamanho);
        try {
            const ChunkHeader h = chunkHeader(e.bytes());
            // The size counts the header too: three letters, a flag and four bytes of size.
            EXPECT_GE(h.size, 8u);
            EXPECT_LE(h.size, kReceiveBufferSize);
        } catch (const Error&) {
        }
    });
}

// However the chunks come, one response never holds more than the limits announced.
TEST(DecodificadorOPC, chunksOfOneResponseStayWithinTheLimits)
{
    fuzz::repetir(
        [](std::mt19937& rng) {
            ChunkAssembler a;
            const std::string pedaco(kReceiveBufferSize, 'x');
            uint32_t chunks = 0;
            size_t total = 0;
            try {
                for (;;) {
                    const char flag = rng() % 50 == 0 ? 'F' : (rng() % 200 == 0 ? 'A' : 'C');
                    // Two thirds of the chunks are under 100 bytes, the rest anything below the
                    // buffer size, so a run can press on the count or on the total.
                    const size_t n = rng() % 3 ? rng() % 100 : rng() % kReceiveBufferSize;
                    const bool fim = a.add(flag, std::string_view(pedaco).substr(0, n));
                    ++chunks;
                    total += n;
                    // Checked after add has returned: a chunk that would pass a limit has to be
                    // refused by throwing, not taken and reported later.
                    ASSERT_LE(chunks, kMaxChunkCount);
                    ASSERT_LE(total, kMaxMessageSize);
                    if (fim) {
                        // The final chunk hands over all that was added, with nothing lost between
                        // chunks.
                        EXPECT_EQ(a.take().size(), total);
                        return;
                    }
                }
            } catch (const Error&) {
            }
        },
        50);
}

} // namespace
