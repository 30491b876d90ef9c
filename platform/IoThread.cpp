#include "platform/IoThread.h"

#include <QObject>

namespace platform
{

IoThread::IoThread(const QString& name)
{
    thread_.setObjectName(name);
    context_ = new QObject;
    context_->moveToThread(&thread_);
    thread_.start();
}

IoThread::~IoThread()
{
    stop();
}

void IoThread::post(std::function<void()> call)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopped_)
        QMetaObject::invokeMethod(context_, std::move(call), Qt::QueuedConnection);
}

void IoThread::run(const std::function<void()>& call)
{
    if (isCurrent()) {
        call();
        return;
    }
    QObject* context = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_)
            return;
        context = context_;
    }
    // Only stop() deletes the context, and it is not called while a caller waits here.
    QMetaObject::invokeMethod(context, call, Qt::BlockingQueuedConnection);
}

void IoThread::stop()
{
    QObject* context = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_)
            return;
        stopped_ = true;
        context = context_;
    }
    // The children are sockets and timers of the I/O thread: they go there, before it ends.
    QMetaObject::invokeMethod(
        context,
        [context] {
            while (!context->children().isEmpty())
                delete context->children().constFirst();
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    std::lock_guard<std::mutex> lock(mutex_);
    delete context_;
    context_ = nullptr;
}

} // namespace platform
