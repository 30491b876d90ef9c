/*
 * Runs a secure channel with security policy None over one transport connection. open() exchanges
 * HEL and ACK and then obtains a token; call() sends a request and waits for its answer, so one
 * request is in flight at a time. Sending advances the shared sequence and request counters.
 * Failures while receiving close the transport, after which call() refuses until open() runs
 * again.
 */
#include "opc/SecureChannel.h"

#include "opc/Error.h"
#include "opc/FileTime.h"
#include "opc/Messages.h"

namespace opcua
{

namespace
{
const std::string kPolicyNone = "http://opcfoundation.org/UA/SecurityPolicy#None";
constexpr uint32_t kOpenRequest = 446;
constexpr uint32_t kOpenResponse = 449;
constexpr uint32_t kCloseRequest = 452;
constexpr uint32_t kTokenLifetime = 3600000; // ms; the server may grant less
// Answers to requests given up on are skipped, a bounded number of chunks of them.
constexpr int kMaxStaleChunks = 64;
constexpr std::chrono::milliseconds kCloseTimeout { 500 };
} // namespace

SecureChannel::SecureChannel(std::chrono::milliseconds timeout)
    : timeout_(timeout)
{
}

void SecureChannel::open(
    const std::string& host, const std::string& port, const std::string& endpointUrl, Deadline deadline)
{
    transport_.connect(host, port, deadline);
    // Sequence numbers restart with the connection, and channel id 0 asks the server for a new
    // channel. The request id runs on.
    sequence_ = 0;
    channelId_ = 0;

    Encoder hello;
    hello.raw("HELF");
    hello.uint32(0); // size, patched
    hello.uint32(0); // protocol version
    hello.uint32(kReceiveBufferSize);
    hello.uint32(kReceiveBufferSize); // send buffer
    hello.uint32(kMaxMessageSize);
    hello.uint32(kMaxChunkCount);
    hello.string(endpointUrl);
    // The size field follows the four letters "HELF", hence position 4, and counts the whole
    // message.
    hello.patchUint32(4, uint32_t(hello.size()));
    transport_.send(hello.bytes(), deadline);
    std::string type;
    char flag = 0;
    (void)receiveChunk(type, flag, deadline);
    if (type != "ACK") {
        transport_.close();
        throw Error("server answered HEL with " + type);
    }
    requestToken(false, deadline);
}

void SecureChannel::requestToken(bool renew, Deadline deadline)
{
    Encoder body;
    body.nodeId(NodeId::numericId(0, kOpenRequest));
    writeRequestHeader(body, {});
    body.uint32(0); // client protocol version
    body.int32(renew ? 1 : 0);
    body.int32(1); // security mode None
    body.nullString(); // client nonce
    body.uint32(kTokenLifetime);
    // Taken before sending, so the round trip counts as part of the token's age and renewal comes
    // early, not late.
    const auto sent = std::chrono::steady_clock::now();
    sendMessage("OPN", body, true, deadline);
    // sendMessage has just raised requestId_, so it now names this request. The fields below
    // change only after a good answer.
    const OpenResult r = openResult(serviceResult(receiveMessage(requestId_, deadline), kOpenResponse));
    channelId_ = r.channelId;
    tokenId_ = r.tokenId;
    tokenCreated_ = sent;
    tokenLifetime_ = std::chrono::milliseconds(r.lifetimeMs);
}

void SecureChannel::writeRequestHeader(Encoder& e, const NodeId& authenticationToken)
{
    e.nodeId(authenticationToken);
    e.int64(fileTimeNow());
    // sendMessage raises the id before use, so this matches it only if nothing else is sent
    // between writing the header and sending.
    e.uint32(requestId_ + 1); // request handle
    e.uint32(0); // no diagnostics
    e.nullString(); // audit entry
    e.uint32(uint32_t(timeout_.count()));
    e.emptyExtensionObject();
}

void SecureChannel::sendMessage(const char* type, const Encoder& payload, bool asymmetric, Deadline deadline)
{
    Encoder m;
    // The request goes out as a single final chunk.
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
    transport_.send(m.bytes(), deadline);
}

std::string SecureChannel::receiveChunk(std::string& type, char& flag, Deadline deadline)
{
    ChunkHeader header;
    std::string rest;
    try {
        header = chunkHeader(transport_.receive(8, deadline));
        // chunkHeader has refused sizes below 8, so this cannot wrap.
        rest = transport_.receive(header.size - 8, deadline);
        if (header.type == "ERR")
            throw Error(errorMessage(rest));
    } catch (const Error&) {
        // The stream is out of step or the server gave up: the channel is of no further use.
        transport_.close();
        throw;
    }
    type = header.type;
    flag = header.flag;
    return rest;
}

std::string SecureChannel::receiveMessage(uint32_t requestId, Deadline deadline)
{
    ChunkAssembler message;
    try {
        // Only chunks for other requests count here; those of the wanted answer are bounded by
        // ChunkAssembler.
        for (int stale = 0; stale < kMaxStaleChunks;) {
            std::string type;
            char flag = 0;
            const std::string chunk = receiveChunk(type, flag, deadline);
            const ChunkRoute route = chunkRoute(type, chunk);
            if (route.requestId != requestId) {
                ++stale;
                continue;
            }
            if (message.add(flag, std::string_view(chunk).substr(route.bodyOffset)))
                return message.take();
        }
    } catch (const Error&) {
        transport_.close(); // the rest of the response would still be on its way
        throw;
    }
    // Reached after 64 stale chunks.
    transport_.close();
    throw Error("no answer to the request");
}

std::string SecureChannel::call(uint32_t requestType, uint32_t responseType,
    const NodeId& authenticationToken, const std::function<void(Encoder&)>& body, Deadline deadline)
{
    if (!transport_.isOpen())
        throw Error("not connected");
    // A token past three quarters of its life is renewed: the server drops channels whose token
    // expired.
    if (std::chrono::steady_clock::now() - tokenCreated_ > tokenLifetime_ * 3 / 4)
        requestToken(true, deadline);
    Encoder e;
    e.nodeId(NodeId::numericId(0, requestType));
    writeRequestHeader(e, authenticationToken);
    body(e);
    sendMessage("MSG", e, false, deadline);
    // A bad service status is thrown after the whole answer has been read, so the channel stays
    // open and in step for the next call.
    return serviceResult(receiveMessage(requestId_, deadline), responseType);
}

void SecureChannel::close()
{
    if (!transport_.isOpen())
        return;
    try {
        Encoder e;
        e.nodeId(NodeId::numericId(0, kCloseRequest));
        writeRequestHeader(e, {});
        // Closing has its own short deadline, independent of the call timeout, and waits for no
        // answer. The transport is closed even if this send throws Error.
        sendMessage("CLO", e, false, std::chrono::steady_clock::now() + kCloseTimeout);
    } catch (const Error&) {
        // the server may be gone already
    }
    transport_.close();
}

} // namespace opcua
