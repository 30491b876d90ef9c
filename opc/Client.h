#pragma once

#include "opc/Messages.h"
#include "opc/NodeId.h"
#include "opc/SecureChannel.h"
#include "opc/Value.h"

#include <chrono>
#include <string>
#include <vector>

namespace opcua
{

// An anonymous OPC UA session over a security-None channel: read and write of a node's value,
// browse of the server's variables. Each public call, with the reconnect it may need, ends within
// one timeout. Not thread-safe: callers serialise. After a lost connection the next call connects
// again.
class Client
{
public:
    // endpoint: "opc.tcp://host:port[/path]" or "host:port".
    Client(std::string endpoint, std::chrono::milliseconds timeout);
    ~Client();

    void connect();
    void disconnect();
    bool isConnected() const { return channel_.isOpen(); }

    Value read(const NodeId& node);
    // Converts the value to the node's built-in type (given by type) before writing it.
    void write(const NodeId& node, const Value& value, uint8_t type);
    // The variables below the Objects folder outside namespace 0, depth first, at most `limit`.
    std::vector<std::string> browseVariables(size_t limit);

private:
    Deadline deadline() const; // of a call starting now
    void connect(Deadline until);
    void ensureConnected(Deadline until);
    void createSession(Deadline until);
    void activateSession(Deadline until);
    // Every reference of a node, batch after batch.
    References browse(const NodeId& node, Deadline until);
    // The next batch after a continuation point, or only its release; returns the next point.
    std::string browseNext(const std::string& continuation, bool release, References& found, Deadline until);
    void collectVariables(
        const NodeId& node, int depth, size_t limit, std::vector<std::string>& out, Deadline until);

    std::string endpointUrl_;
    std::string host_;
    std::string port_;
    std::chrono::milliseconds timeout_;
    SecureChannel channel_;
    NodeId authenticationToken_;
    std::string anonymousPolicy_;
};

} // namespace opcua
