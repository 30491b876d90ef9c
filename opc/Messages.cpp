/*
 * Parses server messages in stages. A chunk's header is checked, its route tells which request it
 * answers, and ChunkAssembler joins the bodies of one response. serviceResult then strips the
 * response header, and the parser for that service reads what remains. Fields are read strictly in
 * wire order, so even unwanted ones must be consumed to reach the next.
 */
#include "opc/Messages.h"

#include "opc/Error.h"

#include <bit>
#include <cstdio>

namespace opcua
{

namespace
{
constexpr uint32_t kServiceFault = 397;

bool isBad(uint32_t status)
{
    // The top bit marks failure, so an uncertain status such as 0x40000000 passes as usable.
    return (status & 0x80000000u) != 0;
}

std::string statusText(uint32_t status)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%08X", status);
    return buf;
}

// The rest of the message from the decoder's position.
std::string rest(std::string_view message, const Decoder& d)
{
    // The decoder must be reading this same message, since the offset is worked out from its
    // remaining count.
    return std::string(message.substr(message.size() - d.remaining()));
}
} // namespace

ChunkHeader chunkHeader(std::string_view header)
{
    if (header.size() != 8)
        throw Error("chunk header cut short");
    ChunkHeader h { std::string(header.substr(0, 3)), header[3], 0 };
    Decoder d(header.substr(4));
    h.size = d.uint32();
    if (h.type != "MSG" && h.type != "OPN" && h.type != "ACK" && h.type != "ERR" && h.type != "CLO")
        throw Error("unknown message type");
    if (h.flag != 'F' && h.flag != 'C' && h.flag != 'A')
        throw Error("unknown chunk flag");
    // The size includes these 8 bytes; a smaller one would wrap around when the receiver subtracts
    // them.
    if (h.size < 8)
        throw Error("bad message size");
    // The server must keep to the buffer this client announced.
    if (h.size > kReceiveBufferSize)
        throw Error("chunk larger than the receive buffer");
    return h;
}

ChunkRoute chunkRoute(const std::string& type, std::string_view chunk)
{
    Decoder d(chunk);
    (void)d.uint32(); // channel id
    // An OPN chunk carries three security strings where MSG and CLO carry a token id, so the body
    // offset depends on the type.
    if (type == "OPN") {
        (void)d.string(); // security policy
        (void)d.string(); // sender certificate
        (void)d.string(); // receiver thumbprint
    } else if (type == "MSG" || type == "CLO") {
        (void)d.uint32(); // token id
    } else {
        throw Error("unexpected message " + type);
    }
    (void)d.uint32(); // sequence number
    const uint32_t requestId = d.uint32();
    // The offset counts from after the chunk header. For MSG it is 16: channel, token, sequence
    // and request id at 4 bytes apiece.
    return { requestId, chunk.size() - d.remaining() };
}

bool ChunkAssembler::add(char flag, std::string_view body)
{
    if (flag == 'A')
        throw Error("server aborted the response");
    if (++chunks_ > kMaxChunkCount)
        throw Error("response in more chunks than allowed");
    // The body held so far never exceeds the limit, so the subtraction cannot wrap.
    if (body.size() > kMaxMessageSize - body_.size())
        throw Error("response larger than allowed");
    body_ += body;
    return flag == 'F';
}

std::string ChunkAssembler::take()
{
    // Count and body are both reset, so the assembler can take another response.
    chunks_ = 0;
    return std::exchange(body_, {});
}

std::string errorMessage(std::string_view body)
{
    Decoder d(body);
    const uint32_t code = d.uint32();
    const std::string reason = d.string();
    return "server error " + statusText(code) + (reason.empty() ? "" : ": " + reason);
}

std::string serviceResult(std::string_view message, uint32_t responseType)
{
    Decoder d(message);
    const NodeId type = d.nodeId();
    (void)d.int64(); // timestamp
    (void)d.uint32(); // request handle
    const uint32_t status = d.uint32();
    // The diagnostics, string table and additional header vary in length and must be walked to
    // find where the body starts.
    d.skipDiagnosticInfo();
    for (int32_t n = d.arrayLength(); n > 0; --n)
        (void)d.string();
    d.skipExtensionObject();
    // The status is tested before the type, so a fault with a bad status reports that status and
    // not just an unexpected type.
    if (isBad(status))
        throw Error("service failed with status " + statusText(status));
    if (type.numeric == kServiceFault || type.numeric != responseType)
        throw Error("unexpected response type " + type.toString());
    return rest(message, d);
}

OpenResult openResult(std::string_view body)
{
    Decoder d(body);
    OpenResult r;
    (void)d.uint32(); // server protocol version
    r.channelId = d.uint32();
    r.tokenId = d.uint32();
    (void)d.int64(); // created at, by the server's clock
    r.lifetimeMs = d.uint32();
    return r;
}

SessionResult createSessionResult(std::string_view body)
{
    Decoder d(body);
    SessionResult r;
    (void)d.nodeId(); // session id
    r.authenticationToken = d.nodeId();
    (void)d.float64();
    (void)d.string(); // server nonce
    (void)d.string(); // server certificate
    // Used when no endpoint below offers an anonymous token without security.
    r.anonymousPolicy = "anonymous";
    for (int32_t n = d.arrayLength(); n > 0; --n) {
        (void)d.string(); // endpoint url
        (void)d.string();
        (void)d.string();
        d.skipLocalizedText();
        (void)d.int32();
        (void)d.string();
        (void)d.string();
        for (int32_t k = d.arrayLength(); k > 0; --k)
            (void)d.string();
        (void)d.string(); // server certificate
        const int32_t mode = d.int32();
        (void)d.string(); // policy uri
        for (int32_t k = d.arrayLength(); k > 0; --k) {
            const std::string policy = d.string();
            const int32_t tokenType = d.int32();
            (void)d.string();
            (void)d.string();
            (void)d.string();
            // Mode 1 is no security and token type 0 is anonymous. A later match replaces an
            // earlier one, so the last one offered wins.
            if (mode == 1 && tokenType == 0)
                r.anonymousPolicy = policy;
        }
        (void)d.string(); // transport profile
        (void)d.byte(); // security level
    }
    return r;
}

void activateSessionResult(std::string_view body)
{
    Decoder d(body);
    (void)d.string(); // server nonce
    // One bad code among the results refuses the session; an empty list counts as accepted.
    for (int32_t n = d.arrayLength(); n > 0; --n)
        if (isBad(d.uint32()))
            throw Error("anonymous session refused");
}

// Scalars only: an array, a matrix or a nested variant, data value or extension object is refused
// before anything of it is read, so a value cannot nest.
Value decodeVariant(Decoder& d)
{
    const uint8_t mask = d.byte();
    Value v;
    // The low six bits are the built-in type and the top two mark arrays and their dimensions:
    // 0x86 is an array of type 6 and is refused.
    v.type = mask & 0x3F;
    if (mask & 0xC0)
        throw Error("array values are not supported");
    auto integer = [&](int64_t i) {
        v.kind = Value::Kind::Integer;
        v.integer = i;
    };
    switch (v.type) {
    // Type 0 is a null variant: it has no bytes, and the value keeps its default kind.
    case 0:
        break;
    case Boolean:
        integer(d.boolean());
        break;
    case SByte:
        // The narrow signed cast makes byte 0xFF read as -1, not 255. Int16 needs the same.
        integer(int8_t(d.byte()));
        break;
    case Byte:
        integer(d.byte());
        break;
    case Int16:
        integer(int16_t(d.uint16()));
        break;
    case UInt16:
        integer(d.uint16());
        break;
    case Int32:
        integer(d.int32());
        break;
    case UInt32:
        integer(d.uint32());
        break;
    case Int64:
    case DateTime:
        integer(d.int64());
        break;
    case UInt64:
        integer(int64_t(d.int64()));
        break;
    case Float:
        v.kind = Value::Kind::Real;
        v.real = std::bit_cast<float>(d.uint32());
        break;
    case Double:
        v.kind = Value::Kind::Real;
        v.real = d.float64();
        break;
    case String:
        v.kind = Value::Kind::Text;
        v.text = d.string();
        break;
    default:
        throw Error("value of type " + std::to_string(v.type) + " is not supported");
    }
    return v;
}

Value decodeDataValue(Decoder& d)
{
    const uint8_t mask = d.byte();
    Value v = (mask & 0x01) ? decodeVariant(d) : Value {};
    if (mask & 0x02)
        v.status = d.uint32();
    if (mask & 0x04)
        v.sourceTime = d.int64();
    // Source picoseconds come before the server timestamp on the wire although their bit is
    // higher, so these tests must not be sorted by bit.
    if (mask & 0x10)
        (void)d.uint16();
    if (mask & 0x08)
        (void)d.int64();
    if (mask & 0x20)
        (void)d.uint16();
    return v;
}

Value readResult(std::string_view body)
{
    Decoder d(body);
    if (d.arrayLength() != 1)
        throw Error("read answered with no result");
    Value v = decodeDataValue(d);
    // A bad status throws even when a value came with it; an uncertain one is returned with its
    // status for the caller to judge.
    if (isBad(v.status))
        throw Error("read failed with status " + statusText(v.status));
    return v;
}

void writeResult(std::string_view body)
{
    Decoder d(body);
    if (d.arrayLength() != 1)
        throw Error("write answered with no result");
    if (const uint32_t status = d.uint32(); isBad(status))
        throw Error("write failed with status " + statusText(status));
}

std::string browseResult(std::string_view body, References& found)
{
    Decoder d(body);
    // A bad status, or anything but one result, reads as a node without further references and
    // adds nothing to found. The status is read only once the length is known to be 1.
    if (d.arrayLength() != 1 || isBad(d.uint32()))
        return {};
    std::string continuation = d.string();
    for (int32_t n = d.arrayLength(); n > 0; --n) {
        (void)d.nodeId(); // reference type
        (void)d.boolean();
        // Of the seven fields in a reference, the target and its node class are kept; the others
        // are read to stay in step.
        NodeId target = d.expandedNodeId();
        d.skipQualifiedName();
        d.skipLocalizedText();
        const int32_t nodeClass = d.int32();
        (void)d.expandedNodeId();
        found.emplace_back(std::move(target), nodeClass);
    }
    return continuation;
}

} // namespace opcua
