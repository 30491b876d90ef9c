#pragma once

#include <QByteArray>
#include <QList>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace testsupport
{

// A port-9100 printer on loopback: accepts connections one after another and keeps the bytes of
// each finished connection as one job.
class RawPrinterListener
{
public:
    RawPrinterListener();
    ~RawPrinterListener();
    RawPrinterListener(const RawPrinterListener&) = delete;
    RawPrinterListener& operator=(const RawPrinterListener&) = delete;

    quint16 port() const { return port_; }
    QByteArray address() const; // "tcp://127.0.0.1:<port>"

    // The jobs received so far once at least `count` have arrived or the timeout passed.
    QList<QByteArray> waitForJobs(int count, int timeoutMs = 20000);

private:
    void run();
    QByteArray readConnection(int fd);
    bool waitReadable(int fd);

    int listenFd_ = -1;
    int stopPipe_[2] = { -1, -1 };
    quint16 port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    QList<QByteArray> jobs_;
};

} // namespace testsupport
