#pragma once

#include "opc/Decoder.h"
#include "opc/NodeId.h"
#include "opc/Value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the server sends, taken apart without any socket: every function reads from bytes only, is
// bounded by them and by the limits below, and throws Error for anything it cannot accept.
namespace opcua
{

// What the client announces in its HEL message and holds every answer to.
constexpr uint32_t kReceiveBufferSize = 65536; // the largest chunk the server may send
constexpr uint32_t kMaxMessageSize = 4 * 1024 * 1024; // one response, its chunks together
constexpr uint32_t kMaxChunkCount = 64; // chunks of one response

// The 8-byte header of every chunk: its type ("MSG", "OPN", "ACK", "ERR", "CLO"), its chunk flag
// ('F' final, 'C' continued, 'A' aborted) and its whole size, header included.
struct ChunkHeader {
    std::string type;
    char flag = 0;
    uint32_t size = 0;
};
ChunkHeader chunkHeader(std::string_view header);

// A chunk of a secure-channel message after its header: the request it answers and where its
// body starts.
struct ChunkRoute {
    uint32_t requestId = 0;
    size_t bodyOffset = 0;
};
ChunkRoute chunkRoute(const std::string& type, std::string_view chunk);

// The chunks of one response put together, no more than kMaxChunkCount of them and no more than
// kMaxMessageSize in all.
class ChunkAssembler
{
public:
    // True once the final chunk is in; an aborted response throws.
    bool add(char flag, std::string_view body);
    std::string take();

private:
    std::string body_;
    uint32_t chunks_ = 0;
};

// The ERR message's status and reason, as text.
std::string errorMessage(std::string_view body);

// The body of a service response after its response header; a bad service result, a fault or
// another response type throws.
std::string serviceResult(std::string_view message, uint32_t responseType);

struct OpenResult {
    uint32_t channelId = 0;
    uint32_t tokenId = 0;
    uint32_t lifetimeMs = 0;
};
OpenResult openResult(std::string_view body);

struct SessionResult {
    NodeId authenticationToken;
    std::string anonymousPolicy; // of an endpoint without security; "anonymous" when none says
};
SessionResult createSessionResult(std::string_view body);
void activateSessionResult(std::string_view body);

Value decodeVariant(Decoder& d);
Value decodeDataValue(Decoder& d);
// The one value of a single-node read; a bad status throws.
Value readResult(std::string_view body);
void writeResult(std::string_view body);

using References = std::vector<std::pair<NodeId, int32_t>>; // (node, node class)
// Adds a single-node browse answer's references; returns its continuation point (empty: done).
std::string browseResult(std::string_view body, References& found);

} // namespace opcua
