#pragma once

#include <chrono>
#include <functional>

namespace platform
{

// Calls handed to the main thread, run by its event loop in the order they were handed over. A call
// that throws on the main thread goes to the application's exception handler (queued) or back to
// the thread that waits for it (blocking).
class MainThread
{
public:
    static bool isCurrent(); // also true when there is no application object yet
    // Ordered and asynchronous: returns at once.
    static void queue(std::function<void()> call);
    // Blocking: returns when the call has run on the main thread, rethrowing what it threw. Runs the
    // call directly when already on the main thread.
    static void synchronize(std::function<void()> call);
    // Runs the calls handed over so far; main thread only (a bounded join uses it so that a thread
    // waiting in synchronize can still end).
    static void runPending();
    // Main thread only: runs the calls handed over until done() holds or the deadline passes, waking
    // for each new call instead of polling; returns done(). Without an application object it only
    // checks done().
    static bool runUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline);
};

} // namespace platform
