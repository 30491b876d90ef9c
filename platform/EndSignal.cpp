/*
 * Lets one thread report its end and others wait for it or read the outcome later. Copies point to
 * one State, so set() and reset() on one copy show in the others. Its mutex guards both flag and
 * text.
 */
#include "platform/EndSignal.h"

namespace platform
{

struct EndSignal::State {
    std::mutex mutex;
    std::condition_variable cv;
    bool set = false;
    QString failure;
};

EndSignal::EndSignal()
    : state_(std::make_shared<State>())
{
}

void EndSignal::set(const QString& failure)
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Flag and text change under one lock, so a waiter never sees the flag without its text.
        state_->set = true;
        state_->failure = failure;
    }
    state_->cv.notify_all();
}

bool EndSignal::isSet() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->set;
}

bool EndSignal::wait(std::chrono::milliseconds timeout, const StopToken& stop) const
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    return waitUntil(state_->cv, lock, deadlineAfter(timeout), stop, [&] { return state_->set; });
}

QString EndSignal::failure() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->failure;
}

void EndSignal::reset()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->set = false;
    state_->failure.clear();
}

} // namespace platform
