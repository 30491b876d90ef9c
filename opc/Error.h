#pragma once

#include <stdexcept>
#include <string>

namespace opcua
{

// A failed exchange: malformed message, bad status, closed or silent peer.
class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace opcua
