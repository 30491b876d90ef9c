/*
 * Checks the worker thread class and its ties to the main thread: queued and synchronized calls,
 * the end event, termination, timed waits and self-deletion. Worker runs a body supplied by the
 * test. The tests themselves occupy the main thread, so calls meant for it can run only while
 * waitFor or runUntil serves them. A local that the body writes directly in the worker is read
 * after waitFor has reported the end.
 */
#include "platform/EndSignal.h"
#include "platform/Guarded.h"
#include "platform/MainThread.h"
#include "platform/Thread.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace platform;
using namespace std::chrono_literals;

namespace
{

// A thread whose body is given by the test.
class Worker : public Thread
{
public:
    explicit Worker(std::function<void(Worker&)> body, bool* destroyed = nullptr)
        : body_(std::move(body))
        , destroyed_(destroyed)
    {
    }
    // Reports the deletion through the test's flag; a null pointer means that no one asked for it.
    ~Worker() override
    {
        if (destroyed_)
            *destroyed_ = true;
    }

protected:
    // Passes the thread itself, so that a body can use its stop token and its interruptible sleep.
    void execute() override { body_(*this); }

private:
    std::function<void(Worker&)> body_;
    bool* destroyed_;
};

bool onMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

TEST(Thread, QueuedAndSynchronizedCallsRunOnTheMainThreadInOrder)
{
    std::vector<int> order;
    bool allOnMain = true;
    int fromMain = 0;
    Worker worker([&](Worker&) {
        for (int i = 0; i < 50; ++i)
            Thread::queue([&, i] {
                allOnMain = allOnMain && onMainThread();
                order.push_back(i);
            });
        // A blocking call comes after everything queued before it.
        Thread::synchronize([&] { fromMain = static_cast<int>(order.size()); });
        // The body ends without waiting for this call, so entry 51 shows that calls still pending
        // run before the end event.
        Thread::queue([&] { order.push_back(50); });
    });
    std::vector<int> seenAtEnd;
    worker.setOnTerminate([&] { seenAtEnd = order; });
    EXPECT_FALSE(worker.started()); // created suspended
    worker.start();
    ASSERT_TRUE(worker.waitFor(10s));
    EXPECT_TRUE(allOnMain);
    EXPECT_EQ(fromMain, 50);
    ASSERT_EQ(seenAtEnd.size(), 51u); // the end event runs after the thread's queued calls
    for (int i = 0; i <= 50; ++i)
        EXPECT_EQ(seenAtEnd[i], i);
    EXPECT_TRUE(worker.finished());
    // A thread that ran to its end also counts as terminated, although terminate was not called.
    EXPECT_TRUE(worker.terminated());
}

TEST(Thread, SynchronizeRethrowsInTheWorkerAndRunsDirectlyOnTheMainThread)
{
    QString caught;
    Worker worker([&](Worker&) {
        try {
            // The exception is thrown on the main thread but has to be caught here, in the worker
            // that made the call.
            Thread::synchronize([] { throw std::runtime_error("falhou no principal"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
    });
    worker.start();
    ASSERT_TRUE(worker.waitFor(10s));
    EXPECT_EQ(caught, "falhou no principal");

    bool ran = false;
    // Called on the main thread, this runs in place; queuing it and waiting would block the very
    // thread that has to serve it.
    Thread::synchronize([&] { ran = onMainThread(); });
    EXPECT_TRUE(ran);
}

TEST(Thread, TerminateWakesAWaitOnAHolderAtOnce)
{
    Guarded<QString> holder;
    EndSignal waiting;
    // Starts as true, so the false checked below can only come from waitChanged.
    bool changed = true;
    Worker worker([&](Worker& self) {
        std::uint64_t seen = holder.version();
        // Set after the version is read and just before the wait, so terminate may come shortly
        // before or during it; either way the wait must end.
        waiting.set();
        changed = holder.waitChanged(seen, 1h, self.stopToken());
    });
    worker.start();
    ASSERT_TRUE(waiting.wait(10s));
    worker.terminate();
    ASSERT_TRUE(worker.waitFor(10s)); // far below the wait's own hour
    EXPECT_FALSE(changed);
    EXPECT_TRUE(holder.get().isEmpty());
}

TEST(Thread, SleepEndsOnTerminate)
{
    bool woken = false;
    Worker worker([&](Worker& self) { woken = self.sleepUnlessTerminated(1h); });
    worker.start();
    // The body may not have reached its sleep yet; a stop requested earlier must end the sleep
    // too.
    worker.terminate();
    ASSERT_TRUE(worker.waitFor(10s));
    EXPECT_TRUE(woken);

    // With no one terminating it, the sleep runs its full 1 ms and returns false.
    Worker idle([&](Worker& self) { woken = self.sleepUnlessTerminated(1ms); });
    idle.start();
    ASSERT_TRUE(idle.waitFor(10s));
    EXPECT_FALSE(woken);
}

TEST(Thread, FreeOnTerminateDeletesOnTheMainThreadAfterOnTerminate)
{
    std::vector<std::string> events;
    bool destroyed = false;
    // The thread deletes itself, so the test holds a bare pointer and does not use it after start.
    auto* worker
        = new Worker([&](Worker&) { Thread::queue([&] { events.push_back("queued"); }); }, &destroyed);
    worker->setFreeOnTerminate(true);
    worker->setOnTerminate([&] {
        events.push_back(destroyed ? "onTerminate after delete" : "onTerminate");
        EXPECT_TRUE(onMainThread());
    });
    worker->start();
    // Watches the flag rather than calling waitFor, since the worker is deleted while the main
    // thread serves its calls.
    ASSERT_TRUE(MainThread::runUntil([&] { return destroyed; }, std::chrono::steady_clock::now() + 10s));
    EXPECT_EQ(events, (std::vector<std::string> { "queued", "onTerminate" }));
}

TEST(Thread, ExceptionEscapingExecuteIsKeptAndTheEndStillRuns)
{
    bool ended = false;
    Worker worker([](Worker&) { throw std::runtime_error("ORA-00942: table or view does not exist"); });
    worker.setOnTerminate([&] { ended = true; });
    worker.start();
    ASSERT_TRUE(worker.waitFor(10s));
    EXPECT_TRUE(ended);
    EXPECT_EQ(worker.fatalException(), "ORA-00942: table or view does not exist");
    // The exception object is kept alongside its text, so it can still be examined after the
    // thread has ended.
    EXPECT_TRUE(worker.fatalExceptionPtr() != nullptr);

    Worker clean([](Worker&) {});
    clean.start();
    ASSERT_TRUE(clean.waitFor(10s));
    EXPECT_TRUE(clean.fatalException().isEmpty());
}

TEST(Thread, JoinOnTheMainThreadLetsAWorkerBlockedInSynchronizeFinish)
{
    // Each synchronize holds the worker until the main thread has run the call. If waitFor only
    // slept, both sides would wait on each other until the 10 s ran out.
    Worker worker([](Worker&) {
        for (int i = 0; i < 20; ++i)
            Thread::synchronize([] {});
    });
    worker.start();
    EXPECT_TRUE(worker.waitFor(10s));
}

TEST(Thread, JoinTimesOutOnARunningThreadAndAnUnstartedOneCountsAsEnded)
{
    Worker never([](Worker&) {});
    // There is nothing to wait for before start, so even a timeout of zero succeeds.
    EXPECT_TRUE(never.waitFor(0ms));

    EndSignal release;
    // Nothing sets release, so only the stop token can end this wait within the hour.
    Worker busy([&](Worker& self) { release.wait(1h, self.stopToken()); });
    busy.start();
    EXPECT_FALSE(busy.waitFor(20ms));
    // The wait that timed out left the thread running, and it can be waited for again after
    // terminate.
    busy.terminate();
    EXPECT_TRUE(busy.waitFor(10s));
}

TEST(Thread, StartNewRunsAtOnceAndStartTwiceDoesNothing)
{
    EndSignal ran;
    int runs = 0;
    // startNew returns a bare pointer to a running thread, and the test takes ownership of it.
    std::unique_ptr<Worker> worker(Thread::startNew<Worker>([&](Worker&) {
        ++runs;
        ran.set();
    }));
    ASSERT_TRUE(ran.wait(10s));
    // The first run may be ending or over by now; in either case the body must not run again.
    worker->start();
    ASSERT_TRUE(worker->waitFor(10s));
    EXPECT_EQ(runs, 1);
}
