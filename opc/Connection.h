#pragma once

#include "opc/Client.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace opcua
{

// One ConnectOPC handle: the session, its groups and items. Every call on it holds its mutex, so
// the station's main thread (writes) and reading thread (reads) never interleave on the wire.
class Connection
{
public:
    struct Item {
        NodeId node;
        uint8_t type = 0; // built-in type of the tag's value, 0 when unknown
    };

    Connection(const std::string& server, std::chrono::milliseconds timeout)
        : client(server, timeout)
    {
    }

    std::mutex mutex;
    Client client;
    std::map<int32_t, std::map<int32_t, Item>> groups;
    std::optional<std::vector<std::string>> itemNames;
    int32_t nextHandle = 1;

    Item* item(int32_t group, int32_t handle);

    static int32_t add(std::shared_ptr<Connection> c);
    static std::shared_ptr<Connection> find(int32_t handle);
    static std::shared_ptr<Connection> remove(int32_t handle);
};

} // namespace opcua
