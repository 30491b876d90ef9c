/*
 * Walks a borrowed byte view with one cursor, so the bytes must outlive the decoder. Reads end up
 * in skip(), which checks the bound before it moves the cursor; the value is then picked from just
 * behind it.
 */
#include "opc/Decoder.h"

#include "opc/Error.h"

#include <bit>

namespace opcua
{

void Decoder::skip(size_t n)
{
    // Comparing with what is left, instead of adding n to the position, cannot overflow for a huge
    // n.
    if (n > remaining())
        throw Error("message ends early");
    pos_ += n;
}

uint8_t Decoder::byte()
{
    skip(1);
    return uint8_t(bytes_[pos_ - 1]);
}

uint64_t Decoder::little(int n)
{
    skip(size_t(n));
    uint64_t v = 0;
    // Bytes 34 12 give 0x1234. The uint8_t cast keeps a byte of 0x80 or more from sign-extending
    // over the higher bits.
    for (int i = 0; i < n; ++i)
        v |= uint64_t(uint8_t(bytes_[pos_ - n + i])) << (8 * i);
    return v;
}

double Decoder::float64()
{
    return std::bit_cast<double>(little(8));
}

std::string Decoder::string()
{
    const int32_t n = int32();
    // A null string has length -1, which as a size_t would be huge and make skip() throw.
    if (n <= 0)
        return {};
    skip(size_t(n));
    return std::string(bytes_.substr(pos_ - size_t(n), size_t(n)));
}

NodeId Decoder::nodeId()
{
    return expandedNodeId();
}

NodeId Decoder::expandedNodeId()
{
    const uint8_t kind = byte();
    NodeId id;
    // The low four bits choose the layout, the top two announce trailing fields: 0x41 is a
    // namespace byte, a 16-bit number, then a server index.
    switch (kind & 0x0F) {
    case 0x00:
        id.numeric = byte();
        break;
    case 0x01:
        id.ns = byte();
        id.numeric = uint16();
        break;
    case 0x02:
        id.ns = uint16();
        id.numeric = uint32();
        break;
    case 0x03:
        id.ns = uint16();
        id.type = NodeId::Type::String;
        id.text = string();
        break;
    case 0x04:
        id.ns = uint16();
        id.type = NodeId::Type::Guid;
        skip(16);
        id.text = std::string(bytes_.substr(pos_ - 16, 16));
        break;
    case 0x05:
        id.ns = uint16();
        id.type = NodeId::Type::Opaque;
        id.text = string();
        break;
    default:
        throw Error("unknown node id encoding");
    }
    if (kind & 0x80)
        (void)string();
    if (kind & 0x40)
        (void)uint32();
    return id;
}

void Decoder::skipDiagnosticInfo()
{
    // Each level may carry an inner one: followed in a loop, and only so deep.
    for (int depth = 0;; ++depth) {
        // The outermost level is depth 0, so 32 inner levels pass and the next throws.
        if (depth > kMaxNesting)
            throw Error("diagnostic information nested too deep");
        const uint8_t mask = byte();
        for (uint8_t bit : { 0x01, 0x02, 0x04, 0x08 })
            if (mask & bit)
                (void)int32();
        if (mask & 0x10)
            (void)string();
        if (mask & 0x20)
            (void)uint32();
        if (!(mask & 0x40))
            return;
    }
}

void Decoder::skipExtensionObject()
{
    (void)nodeId();
    // The body is skipped by its length, never decoded: whatever it nests is not followed.
    const uint8_t encoding = byte();
    if (encoding > 2)
        throw Error("unknown extension object encoding");
    if (encoding != 0)
        (void)string();
}

void Decoder::skipLocalizedText()
{
    const uint8_t mask = byte();
    if (mask & 0x01)
        (void)string();
    if (mask & 0x02)
        (void)string();
}

void Decoder::skipQualifiedName()
{
    (void)uint16();
    (void)string();
}

int32_t Decoder::arrayLength()
{
    const int32_t n = int32();
    if (n < 0)
        return 0;
    // An element takes at least one byte, so this also bounds the callers' loops.
    if (size_t(n) > remaining())
        throw Error("array longer than its message");
    return n;
}

} // namespace opcua
