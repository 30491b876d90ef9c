#pragma once

#include <chrono>
#include <string>

namespace opcua
{

// The moment by which a whole call must be done, however many messages it takes.
using Deadline = std::chrono::steady_clock::time_point;

// A TCP connection whose every wait ends at the caller's deadline: a silent, dead or dribbling peer
// gives an Error, never a hang.
class Transport
{
public:
    Transport() = default;
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    void connect(const std::string& host, const std::string& port, Deadline deadline);
    void send(const std::string& bytes, Deadline deadline);
    std::string receive(size_t n, Deadline deadline); // exactly n bytes
    void close();
    bool isOpen() const { return fd_ >= 0; }

private:
    void waitFor(short events, Deadline deadline);
    int fd_ = -1;
};

} // namespace opcua
