/*
 * Reports state to systemd through sd_notify and, when a watchdog interval is set, pings from a
 * timer that needs a running event loop. Without an interval watchdog_ stays null.
 */
#include "platform/ServiceNotifier.h"

#include <QTimer>
#include <systemd/sd-daemon.h>

namespace platform
{

ServiceNotifier::ServiceNotifier(QObject* parent)
    : QObject(parent)
{
    // In microseconds: dividing by 2000 gives half of it in milliseconds, so 30000000 pings every
    // 15000 ms.
    uint64_t intervalo = 0;
    if (sd_watchdog_enabled(0, &intervalo) <= 0 || intervalo == 0)
        return;
    watchdog_ = new QTimer(this);
    // Twice per interval: one late ping is not yet a hang.
    watchdog_->setInterval(int(std::max<uint64_t>(intervalo / 2000, 1)));
    connect(watchdog_, &QTimer::timeout, this, &ServiceNotifier::ping);
    watchdog_->start();
}

bool ServiceNotifier::underServiceManager() const
{
    return !qEnvironmentVariableIsEmpty("NOTIFY_SOCKET");
}

void ServiceNotifier::ready()
{
    sd_notify(0, "READY=1");
}

void ServiceNotifier::status(const QString& text)
{
    // A newline would end the STATUS field and start another assignment.
    const QByteArray linha = "STATUS=" + text.toUtf8().replace('\n', ' ');
    sd_notify(0, linha.constData());
}

void ServiceNotifier::stopping()
{
    sd_notify(0, "STOPPING=1");
}

void ServiceNotifier::ping()
{
    sd_notify(0, "WATCHDOG=1");
}

} // namespace platform
