// The C entry points: each one catches every failure and turns it into -1, so the caller never sees
// an exception cross the library boundary.
#include "opc/WTClient.h"

#include "opc/Connection.h"
#include "opc/Error.h"
#include "opc/FileTime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using opcua::Connection;
using opcua::Value;

namespace
{
constexpr int32_t kFailure = -1;
constexpr size_t kMaxItemNames = 100;

// Unset, non-numeric, zero or negative settings all fall back to 5000 ms: "250" gives 250, "abc"
// parses as 0 and gives 5000.
std::chrono::milliseconds timeout()
{
    const char* ms = std::getenv("WTCLIENT_TIMEOUT_MS");
    const long v = ms ? std::strtol(ms, nullptr, 10) : 0;
    return std::chrono::milliseconds(v > 0 ? v : 5000);
}

void report(const char* entry, const char* what)
{
    if (std::getenv("WTCLIENT_DEBUG"))
        std::fprintf(stderr, "wtclient: %s: %s\n", entry, what);
}

// Runs fn on the connection under its lock; any failure gives `failed`.
template <class R, class Fn> R withConnection(const char* entry, int32_t handle, R failed, Fn&& fn)
{
    const auto c = Connection::find(handle);
    if (!c)
        return failed;
    // The lock is held for the whole of fn, network exchange included, so calls on one connection
    // run one after another.
    std::lock_guard lock(c->mutex);
    try {
        return fn(*c);
    } catch (const std::exception& e) {
        report(entry, e.what());
        return failed;
    }
}

void copyText(char* to, size_t size, const std::string& from)
{
    if (size == 0)
        return;
    // One byte is kept for the terminator: 300 bytes into a 256-byte buffer copies 255 and ends
    // with NUL.
    const size_t n = std::min(size - 1, from.size());
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

// The result's type stays 0, since the target type travels separately to the write.
Value fromWt(const WtValue& v)
{
    switch (v.kind) {
    case WT_INTEGER:
        return Value::ofInteger(v.integer);
    case WT_REAL: {
        Value r;
        r.kind = Value::Kind::Real;
        r.real = v.real;
        return r;
    }
    case WT_TEXT:
        // strnlen stops at the end of the array, so a text filled to the last byte without a NUL
        // is not read past its 256 bytes.
        return Value::ofText(std::string(v.text, strnlen(v.text, sizeof v.text)));
    default:
        throw opcua::Error("an empty value cannot be written");
    }
}

void toWt(const Value& v, WtValue& out)
{
    // Clearing first means that a struct reused between reads keeps no number or text from the
    // previous value.
    out = WtValue {};
    switch (v.kind) {
    case Value::Kind::Empty:
        out.kind = WT_EMPTY;
        break;
    case Value::Kind::Integer:
        out.kind = WT_INTEGER;
        out.integer = v.integer;
        break;
    case Value::Kind::Real:
        out.kind = WT_REAL;
        out.real = v.real;
        break;
    case Value::Kind::Text:
        out.kind = WT_TEXT;
        copyText(out.text, sizeof out.text, v.text);
        break;
    }
}

int32_t quality(uint32_t status)
{
    // The top two bits of an OPC UA status give its severity, and bad is tested first: 0x80000000
    // gives 0, 0x40000000 gives 64 and 0 gives 192.
    if (status & 0x80000000u)
        return 0;
    return (status & 0x40000000u) ? 64 : 192;
}
} // namespace

extern "C" {

int32_t ConnectOPC(const char*, const char* server, int32_t)
{
    if (!server || !*server)
        return kFailure;
    try {
        auto c = std::make_shared<Connection>(server, timeout());
        // The connection is registered after it has connected, so a failed attempt leaves no
        // handle behind. No lock is needed yet, because no other call can find it.
        c->client.connect();
        return Connection::add(std::move(c));
    } catch (const std::exception& e) {
        report("ConnectOPC", e.what());
        return kFailure;
    }
}

int32_t AddOPCGroup(int32_t connection, const char*, int32_t*, float*)
{
    return withConnection("AddOPCGroup", connection, kFailure, [](Connection& c) {
        // Groups and items draw from the same counter, so their handles do not coincide within a
        // connection. The rate and dead band pointers are neither read nor written.
        const int32_t handle = c.nextHandle++;
        // Indexing by a new key creates the empty group.
        c.groups[handle];
        return handle;
    });
}

int32_t NumberOfOPCItems(int32_t connection)
{
    return withConnection("NumberOfOPCItems", connection, kFailure, [](Connection& c) {
        // The list is kept for the life of the connection, so indexes stay stable between calls,
        // and variables added on the server later do not appear. If browsing throws, nothing is
        // stored and the next call tries again.
        if (!c.itemNames)
            c.itemNames = c.client.browseVariables(kMaxItemNames);
        return int32_t(c.itemNames->size());
    });
}

int32_t GetOPCItemName(int32_t connection, int32_t index, char* name, int32_t size)
{
    if (!name || size <= 0)
        return kFailure;
    return withConnection("GetOPCItemName", connection, kFailure, [&](Connection& c) {
        // Names exist here once NumberOfOPCItems has succeeded; before that every index fails.
        // With 3 names, the valid indexes are 0 to 2.
        if (!c.itemNames || index < 0 || size_t(index) >= c.itemNames->size())
            return kFailure;
        copyText(name, size_t(size), (*c.itemNames)[size_t(index)]);
        return 0;
    });
}

int32_t AddOPCItem(int32_t connection, int32_t group, const char* item)
{
    if (!item)
        return kFailure;
    return withConnection("AddOPCItem", connection, kFailure, [&](Connection& c) {
        const auto g = c.groups.find(group);
        if (g == c.groups.end())
            return kFailure;
        Connection::Item added { opcua::NodeId::parse(item), 0 };
        // The type found here is kept with the item, and WriteOPCItem converts to it. The read
        // comes before a handle is taken, so a failure leaves both the group and the counter as
        // they were.
        added.type = c.client.read(added.node).type; // also proves the tag exists
        const int32_t handle = c.nextHandle++;
        g->second[handle] = std::move(added);
        return handle;
    });
}

int32_t ReadOPCItem(
    int32_t connection, int32_t group, int32_t item, WtValue* value, int64_t* fileTime, int32_t* q)
{
    if (!value)
        return kFailure;
    return withConnection("ReadOPCItem", connection, kFailure, [&](Connection& c) {
        const Connection::Item* i = c.item(group, item);
        if (!i)
            return kFailure;
        // The outputs are filled after the read returns, so a read that throws leaves them
        // untouched. A status of 0 means that a value came back, not that it is good: callers must
        // look at the quality too.
        const Value v = c.client.read(i->node);
        toWt(v, *value);
        if (fileTime)
            *fileTime = v.sourceTime;
        if (q)
            *q = quality(v.status);
        return 0;
    });
}

int32_t ConvertFileTimeToVBDate(const int64_t* fileTime, double* date)
{
    // Pure conversion: it needs no connection handle and takes no lock.
    if (!fileTime || !date)
        return kFailure;
    *date = opcua::fileTimeToOleDate(*fileTime);
    return 0;
}

int32_t WriteOPCItem(int32_t connection, int32_t group, int32_t item, const WtValue* value, int32_t)
{
    if (!value)
        return kFailure;
    return withConnection("WriteOPCItem", connection, kFailure, [&](Connection& c) {
        const Connection::Item* i = c.item(group, item);
        if (!i)
            return kFailure;
        // An empty value makes fromWt throw before anything is sent, and the caller gets -1.
        c.client.write(i->node, fromWt(*value), i->type);
        return 0;
    });
}

int32_t RemoveOPCItem(int32_t connection, int32_t group, int32_t item)
{
    return withConnection("RemoveOPCItem", connection, kFailure, [&](Connection& c) {
        const auto g = c.groups.find(group);
        // erase returns how many entries went, so removing the same item twice gives 0 and then
        // -1.
        return g != c.groups.end() && g->second.erase(item) ? 0 : kFailure;
    });
}

int32_t RemoveOPCGroup(int32_t connection, int32_t group)
{
    // The group's items go with it, so their handles stop working. This changes the local tables
    // and sends nothing to the server.
    return withConnection("RemoveOPCGroup", connection, kFailure,
        [&](Connection& c) { return c.groups.erase(group) ? 0 : kFailure; });
}

void DisconnectOPC(int32_t connection)
{
    // Removing the handle first stops new calls from finding the connection; the lock then waits
    // for a call still running before the client disconnects. An unknown handle does nothing.
    if (const auto c = Connection::remove(connection)) {
        std::lock_guard lock(c->mutex);
        c->client.disconnect();
    }
}

} // extern "C"
