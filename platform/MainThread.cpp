#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

namespace platform
{

namespace
{

// The calls wait in one FIFO of our own, so that the queued and the blocking calls keep one order
// and a bounded join on the main thread can run them without running every other event.
class Dispatcher : public QObject
{
public:
    void push(std::function<void()> call)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            calls_.push_back(std::move(call));
        }
        arrived_.notify_all();
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

    bool runUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline)
    {
        for (;;) {
            runPending();
            if (done())
                return true;
            std::unique_lock<std::mutex> lock(mutex_);
            if (!arrived_.wait_until(lock, deadline, [&] { return !calls_.empty(); }))
                return done();
        }
    }

    void runPending()
    {
        for (;;) {
            std::function<void()> call;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (calls_.empty())
                    return;
                call = std::move(calls_.front());
                calls_.pop_front();
            }
            try {
                call();
            } catch (...) {
                // The rest still runs, in a later turn of the event loop.
                QCoreApplication::postEvent(this, new QEvent(QEvent::User));
                throw;
            }
        }
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        runPending();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> calls_;
};

QMutex dispatcherMutex;
QPointer<Dispatcher> dispatcherObject;

// Created on first use and owned by the application object, so a later application gets a fresh one.
Dispatcher* dispatcher()
{
    QMutexLocker lock(&dispatcherMutex);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    if (!dispatcherObject) {
        auto* d = new Dispatcher;
        d->moveToThread(app->thread());
        // Not a child: parenting from a worker thread would touch the application's child list.
        QObject::connect(app, &QObject::destroyed, d, [d] { delete d; });
        dispatcherObject = d;
    }
    return dispatcherObject.data();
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
    if (Dispatcher* d = dispatcher())
        d->push(std::move(call));
    else
        call(); // no event loop to hand it to
}

void MainThread::synchronize(std::function<void()> call)
{
    Dispatcher* d = isCurrent() ? nullptr : dispatcher();
    if (!d) {
        call();
        return;
    }
    auto pending = std::make_shared<Pending>();
    d->push([pending, call = std::move(call)] {
        try {
            call();
        } catch (...) {
            pending->error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(pending->mutex);
            pending->done = true;
        }
        pending->cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(pending->mutex);
    pending->cv.wait(lock, [&] { return pending->done; });
    if (pending->error)
        std::rethrow_exception(pending->error);
}

void MainThread::runPending()
{
    if (!isCurrent())
        return;
    if (Dispatcher* d = dispatcher())
        d->runPending();
}

} // namespace platform

namespace platform
{

bool MainThread::runUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline)
{
    Dispatcher* d = isCurrent() ? dispatcher() : nullptr;
    return d ? d->runUntil(done, deadline) : done();
}

} // namespace platform
