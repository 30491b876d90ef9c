/*
 * Shares one session between a single transaction thread and the single statements of other
 * threads. An empty holder_ id means no transaction is open; underWay_ counts the statements
 * running then. acquire() and Pass wait on changed_ for at most limit_, and release() and ~Pass
 * wake them.
 */
#include "platform/db/SessionGate.h"

#include "platform/db/DbError.h"

namespace platform::db
{

namespace
{
// Counts over all gates, so callerHoldsAny() needs no lock.
thread_local int heldHere = 0;

[[noreturn]] void busy()
{
    // The state PostgreSQL reports for a lock it could not take in time.
    throw DbError(QStringLiteral("database session busy: another thread's transaction did not end in time"),
        QStringLiteral("55P03"));
}
} // namespace

SessionGate::Pass::Pass(SessionGate& gate)
    : gate_(gate)
{
    std::unique_lock lock(gate_.mutex_);
    const auto self = std::this_thread::get_id();
    // The holder's own statement stays uncounted, so ~Pass has nothing to take back.
    if (gate_.holder_ == self)
        return;
    if (!gate_.changed_.wait_for(lock, gate_.limit_, [&] { return gate_.holder_ == std::thread::id(); }))
        busy();
    ++gate_.underWay_;
    counted_ = true;
}

SessionGate::Pass::~Pass()
{
    if (!counted_)
        return;
    {
        std::lock_guard lock(gate_.mutex_);
        --gate_.underWay_;
    }
    gate_.changed_.notify_all();
}

void SessionGate::acquire()
{
    std::unique_lock lock(mutex_);
    const auto self = std::this_thread::get_id();
    if (holder_ == self)
        throw DbError(QStringLiteral("a transaction is already open on this thread"));
    // Both must hold: a free gate with statements still running would let them land inside the new
    // transaction.
    if (!changed_.wait_for(lock, limit_, [&] { return holder_ == std::thread::id() && underWay_ == 0; }))
        busy();
    holder_ = self;
    ++heldHere;
}

void SessionGate::release()
{
    {
        std::lock_guard lock(mutex_);
        if (holder_ != std::this_thread::get_id())
            return;
        holder_ = std::thread::id();
        --heldHere;
    }
    changed_.notify_all();
}

bool SessionGate::callerHoldsAny()
{
    return heldHere > 0;
}

bool SessionGate::heldByCaller() const
{
    std::lock_guard lock(mutex_);
    return holder_ == std::this_thread::get_id();
}

} // namespace platform::db
