#pragma once

#include <cstdint>
#include <string>

namespace opcua
{

// The built-in types of the values the client reads and writes.
enum BuiltIn : uint8_t {
    Boolean = 1,
    SByte,
    Byte,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    UInt64,
    Float,
    Double,
    String,
    DateTime
};

// A scalar attribute value as read from or written to the server, with its built-in type id
// (1 Boolean ... 12 String; 0 when empty).
struct Value {
    enum class Kind { Empty, Integer, Real, Text };
    Kind kind = Kind::Empty;
    uint8_t type = 0;
    int64_t integer = 0;
    double real = 0;
    std::string text;
    uint32_t status = 0; // OPC UA status code of the read
    int64_t sourceTime = 0; // file time; 0 when the server gave none

    static Value ofText(std::string t)
    {
        Value v;
        v.kind = Kind::Text;
        v.text = std::move(t);
        return v;
    }
    static Value ofInteger(int64_t i)
    {
        Value v;
        v.kind = Kind::Integer;
        v.integer = i;
        return v;
    }
};

} // namespace opcua
