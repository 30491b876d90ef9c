/*
 * Keeps the process-wide table from integer handles to shared connections, and finds an item
 * inside one connection. The registry mutex guards the table alone.
 */
#include "opc/Connection.h"

namespace opcua
{

namespace
{
std::mutex registryMutex;
std::map<int32_t, std::shared_ptr<Connection>> registry;
int32_t nextConnection = 1;
} // namespace

// The result points into the map, so it is valid until that item or its group is erased.
Connection::Item* Connection::item(int32_t group, int32_t handle)
{
    const auto g = groups.find(group);
    if (g == groups.end())
        return nullptr;
    const auto i = g->second.find(handle);
    return i == g->second.end() ? nullptr : &i->second;
}

int32_t Connection::add(std::shared_ptr<Connection> c)
{
    std::lock_guard lock(registryMutex);
    const int32_t handle = nextConnection++;
    registry[handle] = std::move(c);
    return handle;
}

std::shared_ptr<Connection> Connection::find(int32_t handle)
{
    std::lock_guard lock(registryMutex);
    const auto it = registry.find(handle);
    return it == registry.end() ? nullptr : it->second;
}

std::shared_ptr<Connection> Connection::remove(int32_t handle)
{
    std::lock_guard lock(registryMutex);
    const auto it = registry.find(handle);
    if (it == registry.end())
        return nullptr;
    auto c = std::move(it->second);
    registry.erase(it);
    // The caller gets the table's reference, so a last release runs outside the registry lock.
    return c;
}

} // namespace opcua
