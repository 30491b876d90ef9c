#pragma once

#include "opc/NodeId.h"

#include <cstdint>
#include <string>

namespace opcua
{

// OPC UA binary encoding (little endian) into a growing byte string.
class Encoder
{
public:
    void byte(uint8_t v) { bytes_.push_back(char(v)); }
    void boolean(bool v) { byte(v ? 1 : 0); }
    void uint16(uint16_t v) { little(v, 2); }
    void uint32(uint32_t v) { little(v, 4); }
    void int32(int32_t v) { little(uint32_t(v), 4); }
    void int64(int64_t v) { little(uint64_t(v), 8); }
    void float64(double v);
    void string(const std::string& v); // empty encodes as null
    void nullString() { int32(-1); }
    void nodeId(const NodeId& id);
    // An extension object with no body (encoding 0).
    void emptyExtensionObject();
    void raw(const std::string& b) { bytes_ += b; }
    // Overwrites 4 bytes at a position (message sizes known only at the end).
    void patchUint32(size_t at, uint32_t v);

    const std::string& bytes() const { return bytes_; }
    size_t size() const { return bytes_.size(); }

private:
    void little(uint64_t v, int n);
    std::string bytes_;
};

} // namespace opcua
