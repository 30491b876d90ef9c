#pragma once

#include "platform/StopToken.h"

#include <QString>

#include <chrono>
#include <memory>

namespace platform
{

// "The run has ended", set once by a thread that then releases itself, with what it failed to do
// (empty when it did its job). Copies share one state, so the waiting side keeps it readable after
// the thread object is gone.
class EndSignal
{
public:
    EndSignal();
    void set(const QString& failure = {});
    bool isSet() const;
    // Why the run failed; empty while unset or when it succeeded.
    QString failure() const;
    // True once set; false on timeout or when stop is requested first.
    bool wait(std::chrono::milliseconds timeout, const StopToken& stop = {}) const;
    void reset();

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace platform
