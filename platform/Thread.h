#pragma once

#include "platform/StopToken.h"

#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace platform
{

// The host's thread class. A thread object is created suspended and runs execute() once start() is
// called. terminate() is a request: execute() checks terminated() and passes stopToken() to its waits,
// which then end at once. When execute() has returned (or thrown: the error is kept, not rethrown),
// onTerminate runs on the main thread after every call the thread queued before, and then a thread
// set to free on terminate deletes itself there. The main thread never waits for a worker, except
// for the bounded join of tests and shutdown.
class Thread
{
public:
    Thread();
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Constructs and starts at once (the host's "not suspended").
    template <class T, class... Args> static T* startNew(Args&&... args)
    {
        T* thread = new T(std::forward<Args>(args)...);
        thread->start();
        return thread;
    }

    void start(); // once; later calls do nothing
    void terminate();
    bool terminated() const;
    StopToken stopToken() const;

    void setFreeOnTerminate(bool value);
    bool freeOnTerminate() const;
    void setOnTerminate(std::function<void()> handler);

    bool started() const;
    bool finished() const; // execute() has returned
    // What escaped execute(), empty when nothing did.
    QString fatalException() const;
    std::exception_ptr fatalExceptionPtr() const;

    // Bounded join for tests and shutdown: true when the thread has ended and, if called on the main
    // thread, its onTerminate has run (calls the thread hands to the main thread meanwhile are run).
    // Not for a thread that frees itself: wait on an end signal instead.
    bool waitFor(std::chrono::milliseconds timeout);

    // Ordered asynchronous and blocking calls on the main thread.
    static void queue(std::function<void()> call);
    static void synchronize(std::function<void()> call);

    // Sleeps up to timeout; true when woken by a terminate request.
    bool sleepUnlessTerminated(std::chrono::milliseconds timeout) const;

protected:
    virtual void execute() = 0;

private:
    struct State;
    void run();
    static void finish(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state_;
};

} // namespace platform
