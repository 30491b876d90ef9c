#pragma once

#include <QObject>
#include <QString>

class QTimer;

namespace platform
{

// Tells a service manager (systemd, Type=notify) how the process is doing: ready, a status line,
// and watchdog pings from the main thread's event loop, so a hung window thread gets the process
// restarted. Does nothing when the process was not started by one.
class ServiceNotifier : public QObject
{
    Q_OBJECT
public:
    explicit ServiceNotifier(QObject* parent = nullptr);

    bool underServiceManager() const;
    void ready();
    void status(const QString& text);
    void stopping();

private:
    void ping();
    QTimer* watchdog_ = nullptr;
};

} // namespace platform
