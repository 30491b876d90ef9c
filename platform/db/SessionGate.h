#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform::db
{

// Who may use the one session now. A thread that opens a transaction holds the session until it
// commits or rolls back; the statements of other threads wait for it, so none of them lands inside
// another thread's transaction. A transaction waits for the statements already under way.
class SessionGate
{
public:
    explicit SessionGate(std::chrono::milliseconds limit)
        : limit_(limit)
    {
    }

    // One statement: passes at once for the holder, waits (bounded) while another thread holds it.
    class Pass
    {
    public:
        explicit Pass(SessionGate& gate);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

    private:
        SessionGate& gate_;
        bool counted_ = false;
    };

    // Throws DbError when the caller holds it already or it stays taken past the limit.
    void acquire();
    void release();
    bool heldByCaller() const;
    // The calling thread holds some session's transaction: it must not wait for the main thread,
    // whose next statement would wait for it in turn.
    static bool callerHoldsAny();

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::thread::id holder_;
    int underWay_ = 0; // statements of threads other than the holder
    std::chrono::milliseconds limit_;
};

} // namespace platform::db
