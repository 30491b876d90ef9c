#include "opc/SecureChannel.h"

#include "opc/Error.h"
#include "opc/FileTime.h"

#include <cstdio>

namespace opcua
{

namespace
{
const std::string kPolicyNone = "http://opcfoundation.org/UA/SecurityPolicy#None";
constexpr uint32_t kOpenRequest = 446;
constexpr uint32_t kOpenResponse = 449;
constexpr uint32_t kCloseRequest = 452;
constexpr uint32_t kServiceFault = 397;
constexpr uint32_t kBufferSize = 65536;
constexpr uint32_t kMaxMessage = 16 * 1024 * 1024;
constexpr uint32_t kTokenLifetime = 3600000; // ms; the server may grant less

std::string statusText(uint32_t status)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%08X", status);
    return buf;
}

uint32_t readUint32(const std::string& b, size_t at)
{
    Decoder d(std::string_view(b).substr(at, 4));
    return d.uint32();
}
} // namespace

SecureChannel::SecureChannel(std::chrono::milliseconds timeout)
    : transport_(timeout)
    , timeout_(timeout)
{
}

void SecureChannel::open(const std::string& host, const std::string& port, const std::string& endpointUrl)
{
    transport_.connect(host, port);
    sequence_ = 0;
    channelId_ = 0;

    Encoder hello;
    hello.raw("HELF");
    hello.uint32(0); // size, patched
    hello.uint32(0); // protocol version
    hello.uint32(kBufferSize);
    hello.uint32(kBufferSize);
    hello.uint32(kMaxMessage);
    hello.uint32(0); // any chunk count
    hello.string(endpointUrl);
    hello.patchUint32(4, uint32_t(hello.size()));
    transport_.send(hello.bytes());
    std::string type;
    char chunk = 0;
    const std::string ack = receiveChunk(type, chunk);
    if (type != "ACK")
        throw Error("server answered HEL with " + type);

    requestToken(false);
}

void SecureChannel::requestToken(bool renew)
{
    Encoder body;
    body.nodeId(NodeId::numericId(0, kOpenRequest));
    writeRequestHeader(body, {});
    body.uint32(0); // client protocol version
    body.int32(renew ? 1 : 0);
    body.int32(1); // security mode None
    body.nullString(); // client nonce
    body.uint32(kTokenLifetime);
    const auto sent = std::chrono::steady_clock::now();
    sendMessage("OPN", body, true);
    const std::string response = responseBody(receiveMessage(requestId_), kOpenResponse);
    Decoder d(response);
    (void)d.uint32(); // server protocol version
    channelId_ = d.uint32();
    tokenId_ = d.uint32();
    (void)d.int64(); // created at, by the server's clock
    tokenCreated_ = sent;
    tokenLifetime_ = std::chrono::milliseconds(d.uint32());
}

void SecureChannel::writeRequestHeader(Encoder& e, const NodeId& authenticationToken)
{
    e.nodeId(authenticationToken);
    e.int64(fileTimeNow());
    e.uint32(requestId_ + 1); // request handle
    e.uint32(0); // no diagnostics
    e.nullString(); // audit entry
    e.uint32(uint32_t(timeout_.count()));
    e.emptyExtensionObject();
}

void SecureChannel::sendMessage(const char* type, const Encoder& payload, bool asymmetric)
{
    Encoder m;
    m.raw(std::string(type) + "F");
    m.uint32(0);
    m.uint32(channelId_);
    if (asymmetric) {
        m.string(kPolicyNone);
        m.nullString(); // sender certificate
        m.nullString(); // receiver thumbprint
    } else {
        m.uint32(tokenId_);
    }
    m.uint32(++sequence_);
    m.uint32(++requestId_);
    m.raw(payload.bytes());
    m.patchUint32(4, uint32_t(m.size()));
    transport_.send(m.bytes());
}

std::string SecureChannel::receiveChunk(std::string& type, char& chunk)
{
    const std::string header = transport_.receive(8);
    type = header.substr(0, 3);
    chunk = header[3];
    const uint32_t size = readUint32(header, 4);
    if (size < 8 || size > kMaxMessage) {
        transport_.close();
        throw Error("bad message size");
    }
    std::string rest = transport_.receive(size - 8);
    if (type == "ERR") {
        Decoder d(rest);
        const uint32_t code = d.uint32();
        const std::string reason = d.string();
        transport_.close();
        throw Error("server error " + statusText(code) + (reason.empty() ? "" : ": " + reason));
    }
    return rest;
}

std::string SecureChannel::receiveMessage(uint32_t requestId)
{
    std::string body;
    // Answers to requests given up on are skipped, a bounded number of them.
    for (int stale = 0; stale < 64;) {
        std::string type;
        char chunk = 0;
        const std::string part = receiveChunk(type, chunk);
        Decoder d(part);
        (void)d.uint32(); // channel id
        if (type == "OPN") {
            (void)d.string();
            (void)d.string();
            (void)d.string();
        } else if (type == "MSG") {
            (void)d.uint32(); // token id
        } else {
            throw Error("unexpected message " + type);
        }
        (void)d.uint32(); // sequence number
        const uint32_t id = d.uint32();
        if (id != requestId) {
            ++stale;
            continue;
        }
        if (chunk == 'A')
            throw Error("server aborted the response");
        body += part.substr(part.size() - d.remaining());
        if (chunk == 'F')
            return body;
    }
    throw Error("no answer to the request");
}

std::string SecureChannel::responseBody(const std::string& message, uint32_t responseType)
{
    Decoder d(message);
    const NodeId type = d.nodeId();
    (void)d.int64(); // timestamp
    (void)d.uint32(); // request handle
    const uint32_t status = d.uint32();
    d.skipDiagnosticInfo();
    for (int32_t n = d.arrayLength(); n > 0; --n)
        (void)d.string();
    d.skipExtensionObject();
    if (status & 0x80000000u)
        throw Error("service failed with status " + statusText(status));
    if (type.numeric == kServiceFault || type.numeric != responseType)
        throw Error("unexpected response type " + type.toString());
    return message.substr(message.size() - d.remaining());
}

std::string SecureChannel::call(uint32_t requestType, uint32_t responseType,
    const NodeId& authenticationToken, const std::function<void(Encoder&)>& body)
{
    if (!transport_.isOpen())
        throw Error("not connected");
    // A token past three quarters of its life is renewed: the server drops channels whose token
    // expired.
    if (std::chrono::steady_clock::now() - tokenCreated_ > tokenLifetime_ * 3 / 4)
        requestToken(true);
    Encoder e;
    e.nodeId(NodeId::numericId(0, requestType));
    writeRequestHeader(e, authenticationToken);
    body(e);
    sendMessage("MSG", e, false);
    return responseBody(receiveMessage(requestId_), responseType);
}

void SecureChannel::close()
{
    if (!transport_.isOpen())
        return;
    try {
        Encoder e;
        e.nodeId(NodeId::numericId(0, kCloseRequest));
        writeRequestHeader(e, {});
        sendMessage("CLO", e, false);
    } catch (const Error&) {
        // the server may be gone already
    }
    transport_.close();
}

} // namespace opcua
