#pragma once

#include "opc/Decoder.h"
#include "opc/Encoder.h"
#include "opc/NodeId.h"
#include "opc/Transport.h"

#include <functional>
#include <string>

namespace opcua
{

// An OPC UA secure channel with security policy None over one TCP connection: the HEL/ACK
// handshake, OpenSecureChannel, request/response messages (chunks reassembled within the limits
// announced in HEL) and CloseSecureChannel. Every exchange ends by the caller's deadline.
class SecureChannel
{
public:
    explicit SecureChannel(std::chrono::milliseconds timeout);

    void open(const std::string& host, const std::string& port, const std::string& endpointUrl, Deadline deadline);
    // Sends one service request (body written by `body` after the request header) and returns the
    // response body after its response header. A service fault or a bad service result throws.
    std::string call(uint32_t requestType, uint32_t responseType, const NodeId& authenticationToken,
        const std::function<void(Encoder&)>& body, Deadline deadline);
    void close(); // also tells the server, best effort
    bool isOpen() const { return transport_.isOpen(); }

private:
    // OpenSecureChannel: issue a token on a new channel, or renew it before it expires.
    void requestToken(bool renew, Deadline deadline);
    void writeRequestHeader(Encoder& e, const NodeId& authenticationToken);
    void sendMessage(const char* type, const Encoder& payload, bool asymmetric, Deadline deadline);
    // The body of the next complete response to requestId, after the security and sequence headers.
    std::string receiveMessage(uint32_t requestId, Deadline deadline);
    std::string receiveChunk(std::string& type, char& flag, Deadline deadline);

    Transport transport_;
    std::chrono::milliseconds timeout_;
    uint32_t channelId_ = 0;
    uint32_t tokenId_ = 0;
    uint32_t sequence_ = 0;
    uint32_t requestId_ = 0;
    std::chrono::steady_clock::time_point tokenCreated_;
    std::chrono::milliseconds tokenLifetime_ { 0 };
};

} // namespace opcua
