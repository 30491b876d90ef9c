/*
 * An OPC UA client that reads, writes and browses nodes over one channel. Connecting opens the
 * channel, creates a session and activates it; the token from the session's creation then goes
 * with each later request. Reading, writing and browsing each fix one deadline for all their round
 * trips and connect first if the channel is closed. For every request a lambda writes the body and
 * a result function takes the answer apart.
 */
#include "opc/Client.h"

#include "opc/Error.h"
#include "opc/Messages.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>

namespace opcua
{

namespace
{
// Message type ids, each request beside its response; channel_.call takes both.
constexpr uint32_t kCreateSession = 461, kCreateSessionResponse = 464;
constexpr uint32_t kActivateSession = 467, kActivateSessionResponse = 470;
constexpr uint32_t kCloseSession = 473, kCloseSessionResponse = 476;
constexpr uint32_t kBrowse = 527, kBrowseResponse = 530;
constexpr uint32_t kBrowseNext = 533, kBrowseNextResponse = 536;
constexpr uint32_t kRead = 631, kReadResponse = 634;
constexpr uint32_t kWrite = 673, kWriteResponse = 676;
constexpr uint32_t kAnonymousIdentityToken = 321;
constexpr uint32_t kValueAttribute = 13;
constexpr uint32_t kObjectsFolder = 85;
constexpr uint32_t kHierarchicalReferences = 33;
constexpr int32_t kNodeClassObject = 1, kNodeClassVariable = 2;
// Nodes are listed down to four levels below the Objects folder; an object on the fourth level is
// not opened.
constexpr int kBrowseDepth = 4;
// Small batches keep every answer small; the rest of a node's references comes through BrowseNext.
constexpr uint32_t kReferencesPerBatch = 16;
// A server that keeps handing out continuation points is not followed for ever.
constexpr int kMaxBatchesPerNode = 256;

std::string trimmed(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

int64_t asInteger(const Value& v)
{
    if (v.kind == Value::Kind::Integer)
        return v.integer;
    // 3.0 passes as 3, while 3.5 falls through to the test below, which refuses it for not being
    // text.
    if (v.kind == Value::Kind::Real && std::nearbyint(v.real) == v.real)
        return int64_t(v.real);
    const std::string t = trimmed(v.text);
    int64_t i = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), i);
    // The whole trimmed text must be consumed: " 42 " gives 42, while "42kg" and "" are refused.
    // So is "+5", as from_chars takes no plus sign.
    if (v.kind != Value::Kind::Text || t.empty() || ec != std::errc() || end != t.data() + t.size())
        throw Error("\"" + v.text + "\" is not an integer");
    return i;
}

double asReal(const Value& v)
{
    if (v.kind == Value::Kind::Real)
        return v.real;
    if (v.kind == Value::Kind::Integer)
        return double(v.integer);
    const std::string t = trimmed(v.text);
    double r = 0;
    // The decimal separator is a point whatever the locale: "1.5" is read, "1,5" stops at the
    // comma and is refused.
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), r);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        throw Error("\"" + v.text + "\" is not a number");
    return r;
}

std::string asText(const Value& v)
{
    if (v.kind == Value::Kind::Integer)
        return std::to_string(v.integer);
    if (v.kind == Value::Kind::Real) {
        char buf[32];
        // Writes the shortest digits that read back as the same double, so 0.1 gives "0.1"; 32
        // characters are enough for any double.
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.real);
        return std::string(buf, end);
    }
    return v.text;
}

template <class T> T inRange(int64_t i)
{
    // The upper limit is compared unsigned because the maximum of uint64_t does not fit int64_t,
    // and i > 0 keeps negative values out of that cast. For uint8_t, 255 passes while 256 and -1
    // are refused.
    if (i < int64_t(std::numeric_limits<T>::min())
        || (i > 0 && uint64_t(i) > uint64_t(std::numeric_limits<T>::max())))
        throw Error(std::to_string(i) + " is out of the tag's range");
    return T(i);
}

// The value converted to the node's type; a node of unknown type takes the value's own kind.
void encodeVariant(Encoder& e, const Value& v, uint8_t type)
{
    // An integer without a known type goes as Int32, so 3000000000 is refused by inRange instead
    // of being cut short.
    if (type == 0)
        type = v.kind == Value::Kind::Integer ? Int32 : v.kind == Value::Kind::Real ? Double : String;
    e.byte(type);
    switch (type) {
    case Boolean:
        // Any nonzero integer counts as true; the text "true" is refused, as it is not an integer.
        e.boolean(asInteger(v) != 0);
        break;
    case SByte:
        e.byte(uint8_t(inRange<int8_t>(asInteger(v))));
        break;
    case Byte:
        e.byte(inRange<uint8_t>(asInteger(v)));
        break;
    case Int16:
        e.uint16(uint16_t(inRange<int16_t>(asInteger(v))));
        break;
    case UInt16:
        e.uint16(inRange<uint16_t>(asInteger(v)));
        break;
    case Int32:
        e.int32(inRange<int32_t>(asInteger(v)));
        break;
    case UInt32:
        e.uint32(inRange<uint32_t>(asInteger(v)));
        break;
    case Int64:
    // A DateTime must already come as its raw 64-bit count; date text is not parsed here.
    case DateTime:
        e.int64(asInteger(v));
        break;
    case UInt64:
        e.int64(inRange<uint64_t>(asInteger(v)));
        break;
    case Float:
        // Narrowed to 32 bits first, so 0.1 is sent as the nearest float, and then written as its
        // bit pattern.
        e.uint32(std::bit_cast<uint32_t>(float(asReal(v))));
        break;
    case Double:
        e.float64(asReal(v));
        break;
    case String:
        e.string(asText(v));
        break;
    default:
        throw Error("tags of type " + std::to_string(type) + " cannot be written");
    }
}

std::string randomNonce()
{
    std::random_device rd;
    std::string n(32, '\0');
    for (char& c : n)
        c = char(rd());
    return n;
}
} // namespace

Client::Client(std::string endpoint, std::chrono::milliseconds timeout)
    : timeout_(timeout)
    , channel_(timeout)
{
    std::string rest = endpoint;
    const std::string scheme = "opc.tcp://";
    if (rest.rfind(scheme, 0) == 0)
        rest = rest.substr(scheme.size());
    else
        endpoint = scheme + endpoint;
    rest = rest.substr(0, rest.find('/'));
    const auto colon = rest.rfind(':');
    host_ = colon == std::string::npos ? rest : rest.substr(0, colon);
    port_ = colon == std::string::npos ? "4840" : rest.substr(colon + 1);
    // The brackets around an IPv6 literal belong to the URL syntax, not to the host.
    if (host_.size() > 2 && host_.front() == '[' && host_.back() == ']')
        host_ = host_.substr(1, host_.size() - 2);
    endpointUrl_ = endpoint;
}

Client::~Client()
{
    // An open session is closed with a request to the server, so destruction may have to wait for
    // the answer.
    disconnect();
}

Deadline Client::deadline() const
{
    // A fixed point in time, not a duration per step: with a timeout of 5 s, a read that spends 3
    // s connecting has 2 s left for its answer.
    return std::chrono::steady_clock::now() + timeout_;
}

void Client::connect()
{
    connect(deadline());
}

void Client::connect(Deadline until)
{
    channel_.open(host_, port_, endpointUrl_, until);
    try {
        createSession(until);
        activateSession(until);
    } catch (const Error&) {
        // ensureConnected looks just at whether the channel is open. A channel left open without
        // an active session would pass for connected, and later requests would go out without a
        // usable session.
        channel_.close();
        throw;
    }
}

void Client::ensureConnected(Deadline until)
{
    if (!channel_.isOpen())
        connect(until);
}

void Client::disconnect()
{
    if (!channel_.isOpen())
        return;
    try {
        // The true asks the server to delete the session's subscriptions too.
        channel_.call(kCloseSession, kCloseSessionResponse, authenticationToken_,
            [](Encoder& e) { e.boolean(true); }, deadline());
    } catch (const Error&) {
        // closing the channel ends the session as well
    }
    channel_.close();
}

void Client::createSession(Deadline until)
{
    // Sent with an empty token, since no session exists yet. The answer supplies the token for
    // later requests and the policy id that activateSession sends back.
    const SessionResult session = createSessionResult(channel_.call(
        kCreateSession, kCreateSessionResponse, {},
        [&](Encoder& e) {
            e.string("urn:kavro:wtclient"); // application uri
            e.string("urn:kavro:wtclient"); // product uri
            e.byte(0x02); // application name: text only
            e.string("wtclient");
            e.int32(1); // client
            e.nullString(); // gateway
            e.nullString(); // discovery profile
            // A length of -1 encodes a null array, where 0 would be an empty one.
            e.int32(-1); // discovery urls
            e.nullString(); // server uri
            e.string(endpointUrl_);
            e.string("wtclient");
            e.string(randomNonce());
            e.nullString(); // client certificate
            e.float64(3600000.0); // session timeout, ms
            e.uint32(kMaxMessageSize); // largest response
        },
        until));
    authenticationToken_ = session.authenticationToken;
    anonymousPolicy_ = session.anonymousPolicy;
}

void Client::activateSession(Deadline until)
{
    activateSessionResult(channel_.call(
        kActivateSession, kActivateSessionResponse, authenticationToken_,
        [&](Encoder& e) {
            e.nullString(); // client signature: algorithm
            e.nullString(); // and signature
            e.int32(-1); // software certificates
            e.int32(-1); // locales
            e.nodeId(NodeId::numericId(0, kAnonymousIdentityToken));
            e.byte(1); // binary body
            // The token is encoded apart because its byte length must precede it. A policy id of 9
            // bytes makes a body of 13: 4 for the string's own length and 9 for its bytes.
            Encoder token;
            token.string(anonymousPolicy_);
            e.int32(int32_t(token.size()));
            e.raw(token.bytes());
            e.nullString(); // token signature
            e.nullString();
        },
        until));
}

Value Client::read(const NodeId& node)
{
    const Deadline until = deadline();
    ensureConnected(until);
    try {
        return readResult(channel_.call(
            kRead, kReadResponse, authenticationToken_,
            [&](Encoder& e) {
                e.float64(0); // max age: the current value
                e.int32(0); // source timestamps
                e.int32(1);
                e.nodeId(node);
                e.uint32(kValueAttribute);
                e.nullString(); // index range
                e.uint16(0); // data encoding
                e.nullString();
            },
            until));
    } catch (const Error& e) {
        // The prefix tells a caller with many tags which one failed. Errors from connecting arise
        // outside the try and come without it.
        throw Error("reading " + node.toString() + ": " + e.what());
    }
}

void Client::write(const NodeId& node, const Value& value, uint8_t type)
{
    const Deadline until = deadline();
    ensureConnected(until);
    try {
        writeResult(channel_.call(
            kWrite, kWriteResponse, authenticationToken_,
            [&](Encoder& e) {
                e.int32(1);
                e.nodeId(node);
                e.uint32(kValueAttribute);
                e.nullString();
                e.byte(0x01); // data value: value only
                // A value that does not fit the type raises Error from inside this lambda, so its
                // message gets the "writing" prefix as well.
                encodeVariant(e, value, type);
            },
            until));
    } catch (const Error& e) {
        throw Error("writing " + node.toString() + ": " + e.what());
    }
}

References Client::browse(const NodeId& node, Deadline until)
{
    References found;
    std::string continuation = browseResult(channel_.call(
                                                kBrowse, kBrowseResponse, authenticationToken_,
                                                [&](Encoder& e) {
                                                    // A null view id with zero time and version browses
                                                    // the whole address space.
                                                    e.nodeId({}); // view
                                                    e.int64(0);
                                                    e.uint32(0);
                                                    e.uint32(kReferencesPerBatch);
                                                    e.int32(1);
                                                    e.nodeId(node);
                                                    e.int32(0); // forward
                                                    e.nodeId(NodeId::numericId(0, kHierarchicalReferences));
                                                    // Subtypes count too; without them just references
                                                    // of exactly this general type would match, not the
                                                    // concrete kinds that servers use.
                                                    e.boolean(true);
                                                    e.uint32(kNodeClassObject | kNodeClassVariable);
                                                    e.uint32(0x3F);
                                                },
                                                until),
        found);
    // The first answer counts as batch 1, so a node with 40 references takes three if the server
    // fills them: 16, 16 and 8. When batch reaches 256 the request sets release, which has the
    // server drop the continuation point instead of sending more.
    for (int batch = 1; !continuation.empty(); ++batch)
        continuation = browseNext(continuation, batch >= kMaxBatchesPerNode, found, until);
    return found;
}

std::string Client::browseNext(const std::string& continuation, bool release, References& found, Deadline until)
{
    return browseResult(channel_.call(
                            kBrowseNext, kBrowseNextResponse, authenticationToken_,
                            [&](Encoder& e) {
                                e.boolean(release);
                                e.int32(1);
                                e.string(continuation);
                            },
                            until),
        found);
}

void Client::collectVariables(
    const NodeId& node, int depth, size_t limit, std::vector<std::string>& out, Deadline until)
{
    for (const auto& [child, nodeClass] : browse(node, until)) {
        // Tested before each child, so out does not grow past the limit; when a deeper call fills
        // it, the loops above stop at their next child.
        if (out.size() >= limit)
            return;
        if (child.ns == 0 || (child.type != NodeId::Type::Numeric && child.type != NodeId::Type::String))
            continue; // the server's own objects, and ids without a text form
        // A variable is recorded but not opened, so nodes below it are not listed. The falling
        // depth also ends the walk where references form a loop, and a variable reached by two
        // paths is listed twice.
        if (nodeClass == kNodeClassVariable)
            out.push_back(child.toString());
        else if (depth > 1)
            collectVariables(child, depth - 1, limit, out, until);
    }
}

std::vector<std::string> Client::browseVariables(size_t limit)
{
    // One deadline covers the whole walk, however many nodes it visits. An Error on the way
    // discards the names collected so far, as out is local.
    const Deadline until = deadline();
    ensureConnected(until);
    std::vector<std::string> out;
    collectVariables(NodeId::numericId(0, kObjectsFolder), kBrowseDepth, limit, out, until);
    return out;
}

} // namespace opcua
