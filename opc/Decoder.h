#pragma once

#include "opc/NodeId.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace opcua
{

// Reads the OPC UA binary encoding; every read is bounds-checked and throws Error past the end,
// and nothing it reads nests deeper than kMaxNesting.
class Decoder
{
public:
    static constexpr int kMaxNesting = 32;

    explicit Decoder(std::string_view bytes)
        : bytes_(bytes)
    {
    }

    uint8_t byte();
    bool boolean() { return byte() != 0; }
    uint16_t uint16() { return uint16_t(little(2)); }
    uint32_t uint32() { return uint32_t(little(4)); }
    int32_t int32() { return int32_t(uint32()); }
    int64_t int64() { return int64_t(little(8)); }
    double float64();
    std::string string(); // null reads as empty
    NodeId nodeId();
    NodeId expandedNodeId(); // namespace uri and server index are skipped
    void skip(size_t n);
    void skipDiagnosticInfo(); // with its inner levels, at most kMaxNesting of them
    void skipExtensionObject();
    void skipLocalizedText();
    void skipQualifiedName();
    // Array length; -1 (null) reads as 0. Guards against lengths the rest cannot hold.
    int32_t arrayLength();
    size_t remaining() const { return bytes_.size() - pos_; }

private:
    uint64_t little(int n);
    std::string_view bytes_;
    size_t pos_ = 0;
};

} // namespace opcua
