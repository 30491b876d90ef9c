/*
 * Records whether a print run may start further hand-offs and whether it may have printed. Each
 * successful beginHandoff() needs one settle() with the outcome; the mutex makes the stop check
 * and the count a single step.
 */
#include "platform/PrintRun.h"

namespace platform
{

struct PrintRun::State {
    mutable std::mutex mutex;
    StopSource stop;
    int open = 0;
    bool out = false;
};

PrintRun::PrintRun()
    : state_(std::make_shared<State>())
{
}

void PrintRun::requestStop()
{
    // Under the lock, so that a hand-off either began before it or never begins.
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stop.request_stop();
}

bool PrintRun::stopRequested() const
{
    return state_->stop.stop_requested();
}

StopToken PrintRun::stopToken() const
{
    return state_->stop.get_token();
}

bool PrintRun::beginHandoff()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->stop.stop_requested())
        return false;
    ++state_->open;
    return true;
}

void PrintRun::settle(Fate fate)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->open > 0)
        --state_->open;
    // Once set, out stays set: a later NotPrinted does not take it back.
    if (fate != Fate::NotPrinted)
        state_->out = true;
}

bool PrintRun::mayHavePrinted() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    // An open hand-off counts too, since its outcome is not known yet.
    return state_->open > 0 || state_->out;
}

} // namespace platform
