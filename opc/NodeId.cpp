/*
 * Converts node ids to and from text. Numeric and string ids survive the round trip; guid and
 * opaque ids print as a placeholder that parse refuses.
 */
#include "opc/NodeId.h"

#include "opc/Error.h"

#include <charconv>

namespace opcua
{

namespace
{
template <class T> T number(std::string_view s, const std::string& whole)
{
    T v {};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be digits and fit T, so "ns=70000;i=1" throws for a 16-bit namespace.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty())
        throw Error("invalid node id: " + whole);
    return v;
}
} // namespace

NodeId NodeId::parse(const std::string& s)
{
    std::string_view rest(s);
    NodeId id;
    if (rest.starts_with("ns=")) {
        const auto semi = rest.find(';');
        if (semi == std::string_view::npos)
            throw Error("invalid node id: " + s);
        // In "ns=1;s=Tag[0]" the semicolon is at 4, so the number is "1" and "s=Tag[0]" is left.
        id.ns = number<uint16_t>(rest.substr(3, semi - 3), s);
        rest.remove_prefix(semi + 1);
    }
    if (rest.starts_with("i=")) {
        id.numeric = number<uint32_t>(rest.substr(2), s);
    } else if (rest.starts_with("s=") && rest.size() > 2) {
        id.type = Type::String;
        id.text = std::string(rest.substr(2));
    } else {
        throw Error("invalid node id: " + s);
    }
    return id;
}

std::string NodeId::toString() const
{
    std::string out = ns ? "ns=" + std::to_string(ns) + ";" : std::string();
    switch (type) {
    case Type::Numeric:
        return out + "i=" + std::to_string(numeric);
    case Type::String:
        return out + "s=" + text;
    default:
        return out + "b=(opaque)";
    }
}

} // namespace opcua
