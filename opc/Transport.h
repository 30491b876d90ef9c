#pragma once

#include <chrono>
#include <string>

namespace opcua
{

// A TCP connection whose every wait is bounded: a silent or dead peer gives an Error, never a hang.
class Transport
{
public:
    explicit Transport(std::chrono::milliseconds timeout)
        : timeout_(timeout)
    {
    }
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    void connect(const std::string& host, const std::string& port);
    void send(const std::string& bytes);
    std::string receive(size_t n); // exactly n bytes
    void close();
    bool isOpen() const { return fd_ >= 0; }

private:
    void waitFor(short events, std::chrono::steady_clock::time_point deadline);
    int fd_ = -1;
    std::chrono::milliseconds timeout_;
};

} // namespace opcua
