#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace platform
{

// A thread's terminate request as seen by the waits it makes.
using StopToken = std::stop_token;
using StopSource = std::stop_source;

// Waits on cv until pred() holds, the deadline passes or stop is requested; returns pred(). The
// lock is held on entry and on return. A terminate request wakes the wait at once: the callback
// takes the same mutex before notifying, so a request made between the check and the wait is not
// lost.
template <class Pred>
bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
    std::chrono::steady_clock::time_point deadline, const StopToken& stop, Pred pred)
{
    std::mutex* mutex = lock.mutex();
    bool result = false;
    // The callback may run at once in its constructor, so it is registered without the lock held;
    // its destructor waits for a running callback, so it is destroyed without the lock held too.
    lock.unlock();
    {
        std::stop_callback wake(stop, [&] {
            std::lock_guard<std::mutex> guard(*mutex);
            cv.notify_all();
        });
        lock.lock();
        while (!(result = pred()) && !stop.stop_requested()) {
            if (cv.wait_until(lock, deadline) == std::cv_status::timeout) {
                result = pred();
                break;
            }
        }
        lock.unlock();
    }
    lock.lock();
    return result;
}

// milliseconds::max() means "no deadline" rather than an overflow into the past.
inline std::chrono::steady_clock::time_point deadlineAfter(std::chrono::milliseconds timeout)
{
    constexpr std::chrono::milliseconds longest = std::chrono::hours(24 * 365 * 100);
    return std::chrono::steady_clock::now() + std::min(timeout, longest);
}

// Sleeps up to timeout; true when woken by a stop request.
inline bool sleepUnlessStopped(std::chrono::milliseconds timeout, const StopToken& stop)
{
    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(mutex);
    waitUntil(cv, lock, deadlineAfter(timeout), stop, [] { return false; });
    return stop.stop_requested();
}

} // namespace platform
