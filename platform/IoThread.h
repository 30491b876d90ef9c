#pragma once

#include <QString>
#include <QThread>
#include <functional>
#include <mutex>

class QObject;

namespace platform
{

// A thread with its own event loop for the I/O of a device link (sockets, framing, reconnect
// timers), so that none of it waits on the window's thread or makes the window wait. Objects the
// link creates on it are children of context() and are deleted on it by stop().
class IoThread
{
public:
    explicit IoThread(const QString& name);
    ~IoThread(); // stop()
    IoThread(const IoThread&) = delete;
    IoThread& operator=(const IoThread&) = delete;

    // Runs call on the I/O thread, asynchronously and in order; nothing once stopped.
    void post(std::function<void()> call);
    // Runs call on the I/O thread and waits for it (at once when already there); nothing once stopped.
    void run(const std::function<void()>& call);
    bool isCurrent() const { return QThread::currentThread() == &thread_; }
    // Lives on the I/O thread; parent of the objects created there.
    QObject* context() const { return context_; }
    // Deletes the objects on the I/O thread, then ends and joins it. Not from the I/O thread.
    void stop();

private:
    QThread thread_;
    std::mutex mutex_; // context_ against a post racing with stop
    QObject* context_ = nullptr;
    bool stopped_ = false;
};

} // namespace platform
