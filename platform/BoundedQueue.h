#pragma once

#include "platform/StopToken.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace platform
{

// Messages handed from an I/O thread to a worker, in order, none overwritten. The bound is kept by
// the producer: it stops taking input while full() (a socket then leaves the rest in the peer's
// send window) and resumes when onSpace tells it a pop made room. push itself never drops, so a
// producer that checked full() before turning input into messages may add the few it completed.
template <class T> class BoundedQueue
{
public:
    explicit BoundedQueue(std::size_t capacity)
        : capacity_(capacity)
    {
    }
    BoundedQueue(const BoundedQueue&) = delete;
    BoundedQueue& operator=(const BoundedQueue&) = delete;

    std::size_t capacity() const { return capacity_; }

    void push(T value)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            items_.push_back(std::move(value));
        }
        changed_.notify_all();
    }

    bool full() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.size() >= capacity_;
    }

    std::size_t size() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.size();
    }

    // Called by the popping thread when a pop leaves a full queue with room again.
    void setOnSpace(std::function<void()> onSpace)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        onSpace_ = std::move(onSpace);
    }

    // The oldest message; nothing on timeout or terminate request.
    std::optional<T> waitPop(std::chrono::milliseconds timeout, const StopToken& stop = {})
    {
        std::function<void()> onSpace;
        std::optional<T> value;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!waitUntil(changed_, lock, deadlineAfter(timeout), stop, [&] { return !items_.empty(); }))
                return std::nullopt;
            const bool wasFull = items_.size() >= capacity_;
            value = std::move(items_.front());
            items_.pop_front();
            if (wasFull && items_.size() < capacity_)
                onSpace = onSpace_;
        }
        if (onSpace)
            onSpace();
        return value;
    }

    std::optional<T> tryPop() { return waitPop(std::chrono::milliseconds(0)); }

    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.clear();
    }

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<T> items_;
    std::function<void()> onSpace_;
};

} // namespace platform
