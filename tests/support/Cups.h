#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace testsupport
{

// A private CUPS scheduler for one test program: its own configuration and spool under a temporary
// folder, reached only through its local socket. The constructor points this process's CUPS
// clients at it (CUPS_SERVER), so create it before the first CUPS call.
class PrivateCups
{
public:
    PrivateCups();
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    bool running() const { return ready_; }
    QString error() const { return error_; }
    QString socketPath() const;

    // A raw queue that hands each job's bytes unchanged to a socket printer on loopback.
    bool addRawQueue(const QString& name, quint16 port, bool makeDefault = false);
    // Runs a CUPS administration command on this scheduler ("cupsdisable", "lpadmin", ...).
    bool admin(const QString& program, const QStringList& args);

private:
    bool start();
    void drainLog(int fd);
    bool writeConfig();

    QTemporaryDir dir_;
    pid_t pid_ = -1;
    std::thread logReader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    QString log_;
    bool listening_ = false;
    bool ended_ = false;
    bool ready_ = false;
    QString error_;
};

} // namespace testsupport
