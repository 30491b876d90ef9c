#include "platform/MainThread.h"

#include "platform/db/SessionGate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

namespace platform
{

namespace
{

class Dispatcher;

// The calls wait in one FIFO of our own, so that queued and blocking calls keep one order and a
// bounded join on the main thread can run them without running every other event. Never destroyed:
// a worker may still hand over a call while the process exits.
struct Calls {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::function<void()>> pending;
    Dispatcher* dispatcher = nullptr; // lives on the main thread, owned by the application object
};

Calls& calls()
{
    static Calls* shared = new Calls;
    return *shared;
}

// Runs the calls from the main thread's event loop; one posted event per call handed over.
class Dispatcher : public QObject
{
public:
    ~Dispatcher() override
    {
        std::lock_guard<std::mutex> lock(calls().mutex);
        calls().dispatcher = nullptr;
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        MainThread::runPending();
        return true;
    }
};

// With the lock held. Not a child of the application object: parenting from a worker would touch
// its child list from the wrong thread.
Dispatcher* dispatcherLocked()
{
    Calls& c = calls();
    QCoreApplication* app = QCoreApplication::instance();
    if (!c.dispatcher && app) {
        c.dispatcher = new Dispatcher;
        c.dispatcher->moveToThread(app->thread());
        QObject::connect(app, &QObject::destroyed, c.dispatcher, [d = c.dispatcher] { delete d; });
    }
    return c.dispatcher;
}

bool hasDispatcher()
{
    std::lock_guard<std::mutex> lock(calls().mutex);
    return dispatcherLocked() != nullptr;
}

void push(std::function<void()> call)
{
    Calls& c = calls();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        c.pending.push_back(std::move(call));
        if (Dispatcher* d = dispatcherLocked())
            QCoreApplication::postEvent(d, new QEvent(QEvent::User));
    }
    c.arrived.notify_all();
}

struct Pending {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr error;
};

} // namespace

bool MainThread::isCurrent()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void MainThread::queue(std::function<void()> call)
{
    if (hasDispatcher())
        push(std::move(call));
    else
        call(); // no event loop to hand it to
}

void MainThread::synchronize(std::function<void()> call)
{
    if (isCurrent() || !hasDispatcher()) {
        call();
        return;
    }
    if (db::SessionGate::callerHoldsAny())
        qCritical("waiting for the main thread inside a database transaction: the window may wait for it");
    auto pending = std::make_shared<Pending>();
    push([pending, call = std::move(call)] {
        std::exception_ptr error;
        try {
            call();
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(pending->mutex);
            pending->error = std::move(error);
            pending->done = true;
        }
        pending->cv.notify_all();
    });
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(pending->mutex);
        pending->cv.wait(lock, [&] { return pending->done; });
        // Taken over here: the main thread drops its share of the state whenever it likes.
        error = std::move(pending->error);
    }
    if (error)
        std::rethrow_exception(error);
}

void MainThread::runPending()
{
    if (!isCurrent())
        return;
    Calls& c = calls();
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard<std::mutex> lock(c.mutex);
            if (c.pending.empty())
                return;
            call = std::move(c.pending.front());
            c.pending.pop_front();
        }
        try {
            call();
        } catch (...) {
            // The rest still runs, in a later turn of the event loop; this one goes to the
            // application's exception handler.
            std::lock_guard<std::mutex> lock(c.mutex);
            if (!c.pending.empty() && c.dispatcher)
                QCoreApplication::postEvent(c.dispatcher, new QEvent(QEvent::User));
            throw;
        }
    }
}

bool MainThread::runUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline)
{
    if (!isCurrent() || !hasDispatcher())
        return done();
    Calls& c = calls();
    for (;;) {
        runPending();
        if (done())
            return true;
        std::unique_lock<std::mutex> lock(c.mutex);
        if (!c.arrived.wait_until(lock, deadline, [&] { return !c.pending.empty(); }))
            return done();
    }
}

} // namespace platform
