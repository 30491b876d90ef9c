#pragma once

#include <cstdint>
#include <string>

namespace opcua
{

// A node id. Numeric and string ids have a text form, "ns=1;s=Tag[0]" / "i=85" (ns=0 when
// omitted); guid and opaque ids (session tokens) are only carried back to the server.
struct NodeId {
    enum class Type { Numeric, String, Guid, Opaque };
    uint16_t ns = 0;
    Type type = Type::Numeric;
    uint32_t numeric = 0;
    std::string text; // the string, or the raw bytes of a guid or opaque id

    static NodeId numericId(uint16_t ns, uint32_t id) { return NodeId { ns, Type::Numeric, id, {} }; }
    // Throws Error for text that is not a numeric or string node id.
    static NodeId parse(const std::string& s);
    std::string toString() const;
    bool isNull() const { return ns == 0 && type == Type::Numeric && numeric == 0; }
};

} // namespace opcua
