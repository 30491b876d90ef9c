#include "platform/Thread.h"

#include "platform/ExceptionText.h"
#include "platform/Log.h"
#include "platform/MainThread.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform
{

// Shared between the object, its OS thread and the end call on the main thread, so that neither the
// OS thread nor the end call touches an object that is already gone.
struct Thread::State {
    Thread* owner = nullptr; // cleared by the destructor
    StopSource stop;
    std::mutex mutex;
    std::condition_variable cv;
    bool started = false;
    bool finished = false;
    bool endHandled = false; // onTerminate has run (or there was nothing to run it for)
    bool freeOnTerminate = false;
    std::function<void()> onTerminate;
    std::exception_ptr error;
    QString errorText;
};

Thread::Thread()
    : state_(std::make_shared<State>())
{
    state_->owner = this;
}

Thread::~Thread()
{
    // A running thread must not outlive its object: ask it to end and join it. The destructor of a
    // thread that frees itself runs after the end, so this only waits for a thread deleted early.
    // Its onTerminate is not run then: what it refers to is being destroyed.
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->owner = nullptr;
    }
    if (started() && !finished()) {
        terminate();
        while (!waitFor(std::chrono::milliseconds(1000)))
            qCWarning(lcThread) << "waiting for a thread that is being destroyed";
    }
}

void Thread::start()
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->started)
            return;
        state_->started = true;
    }
    std::thread([this] { run(); }).detach();
}

void Thread::run()
{
    // Copied first: with free on terminate the object may be gone once the end call is queued.
    const std::shared_ptr<State> state = state_;
    try {
        execute();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        const QString text = exceptionText(error);
        qCWarning(lcThread).noquote() << "exception escaped a thread:" << text;
        std::lock_guard<std::mutex> lock(state->mutex);
        state->error = error;
        state->errorText = text;
    }
    state->stop.request_stop(); // the host's thread is terminated once it has ended
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->finished = true;
    }
    state->cv.notify_all();
    MainThread::queue([state] { finish(state); });
}

void Thread::finish(const std::shared_ptr<State>& state)
{
    std::function<void()> handler;
    Thread* owner = nullptr;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->endHandled)
            return;
        state->endHandled = true;
        owner = state->owner;
        handler = std::move(state->onTerminate);
    }
    state->cv.notify_all();
    if (!owner)
        return;
    // Delete even when the handler throws; the exception then goes on to the application's handler.
    struct Free {
        const std::shared_ptr<State>& state;
        Thread* owner;
        ~Free()
        {
            std::unique_lock<std::mutex> lock(state->mutex);
            if (state->freeOnTerminate) {
                lock.unlock();
                delete owner;
            }
        }
    } free { state, owner };
    if (handler)
        handler();
}

void Thread::terminate()
{
    state_->stop.request_stop();
}

bool Thread::terminated() const
{
    return state_->stop.stop_requested();
}

StopToken Thread::stopToken() const
{
    return state_->stop.get_token();
}

void Thread::setFreeOnTerminate(bool value)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->freeOnTerminate = value;
}

bool Thread::freeOnTerminate() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->freeOnTerminate;
}

void Thread::setOnTerminate(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->onTerminate = std::move(handler);
}

bool Thread::started() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->started;
}

bool Thread::finished() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->finished;
}

QString Thread::fatalException() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->errorText;
}

std::exception_ptr Thread::fatalExceptionPtr() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->error;
}

bool Thread::waitFor(std::chrono::milliseconds timeout)
{
    const auto deadline = deadlineAfter(timeout);
    const std::shared_ptr<State> state = state_;
    auto ended = [&] {
        std::lock_guard<std::mutex> lock(state->mutex);
        return !state->started || state->endHandled;
    };
    // On the main thread the end call is ours to run, and a thread blocked in synchronize needs its
    // calls run to get there; they run in order, so the end call comes after the thread's own.
    if (MainThread::isCurrent() && MainThread::runUntil(ended, deadline))
        return true;
    std::unique_lock<std::mutex> lock(state->mutex);
    return state->cv.wait_until(lock, deadline, [&] { return !state->started || state->finished; });
}

void Thread::queue(std::function<void()> call)
{
    MainThread::queue(std::move(call));
}

void Thread::synchronize(std::function<void()> call)
{
    MainThread::synchronize(std::move(call));
}

bool Thread::sleepUnlessTerminated(std::chrono::milliseconds timeout) const
{
    return sleepUnlessStopped(timeout, stopToken());
}

} // namespace platform
