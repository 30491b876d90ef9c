/*
 * Appends values to a byte string, lowest byte first. Its layouts mirror those Decoder reads.
 */
#include "opc/Encoder.h"

#include <bit>

namespace opcua
{

void Encoder::little(uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        bytes_.push_back(char((v >> (8 * i)) & 0xFF));
}

void Encoder::float64(double v)
{
    little(std::bit_cast<uint64_t>(v), 8);
}

void Encoder::string(const std::string& v)
{
    if (v.empty())
        return nullString();
    int32(int32_t(v.size()));
    bytes_ += v;
}

void Encoder::nodeId(const NodeId& id)
{
    if (id.type == NodeId::Type::String || id.type == NodeId::Type::Opaque) {
        byte(id.type == NodeId::Type::String ? 0x03 : 0x05);
        uint16(id.ns);
        string(id.text);
    } else if (id.type == NodeId::Type::Guid) {
        byte(0x04);
        uint16(id.ns);
        // A guid has no length prefix, so text must hold exactly its 16 bytes.
        raw(id.text);
    } else if (id.ns == 0 && id.numeric <= 0xFF) {
        byte(0x00);
        byte(uint8_t(id.numeric));
    } else if (id.ns <= 0xFF && id.numeric <= 0xFFFF) {
        byte(0x01);
        byte(uint8_t(id.ns));
        uint16(uint16_t(id.numeric));
    } else {
        byte(0x02);
        uint16(id.ns);
        uint32(id.numeric);
    }
}

void Encoder::emptyExtensionObject()
{
    nodeId({});
    byte(0);
}

void Encoder::patchUint32(size_t at, uint32_t v)
{
    // The four bytes must have been written already; this does not grow the string.
    for (int i = 0; i < 4; ++i)
        bytes_[at + i] = char((v >> (8 * i)) & 0xFF);
}

} // namespace opcua
