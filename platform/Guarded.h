#pragma once

#include "platform/StopToken.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace platform
{

// A value handed from the main thread's receive events to a worker as a whole: readers never see a
// half-written value, and a waiting worker wakes on new data, on its deadline or on its thread's
// terminate request, without polling.
template <class T> class Guarded
{
public:
    Guarded() = default;
    explicit Guarded(T initial)
        : value_(std::move(initial))
    {
    }
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Every set counts as new data, also when the value is equal to the last one.
    void set(T value)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            value_ = std::move(value);
            ++version_;
        }
        changed_.notify_all();
    }

    T get() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }

    // The value, leaving the holder empty.
    T take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(value_, T {});
    }

    // Empties the holder; not new data, so it wakes no one.
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        value_ = T {};
    }

    // Counts the sets; a reader remembers it to wait for the next one.
    std::uint64_t version() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return version_;
    }

    // Waits until a set after lastSeen (which it updates); false on timeout or terminate request.
    bool waitChanged(std::uint64_t& lastSeen, std::chrono::milliseconds timeout, const StopToken& stop = {})
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const bool changed
            = waitUntil(changed_, lock, deadlineAfter(timeout), stop, [&] { return version_ != lastSeen; });
        lastSeen = version_;
        return changed;
    }

    // Waits until the value satisfies accept and returns it; nothing on timeout or terminate request.
    template <class Accept>
    std::optional<T> waitFor(Accept accept, std::chrono::milliseconds timeout, const StopToken& stop = {})
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (waitUntil(changed_, lock, deadlineAfter(timeout), stop, [&] { return accept(value_); }))
            return value_;
        return std::nullopt;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    T value_ {};
    std::uint64_t version_ = 0;
};

} // namespace platform
