/*
 * Keeps one process-wide exit request behind a mutex, held from the first non-zero code until
 * clear().
 */
#include "platform/ExitStatus.h"

#include <QMutex>

namespace platform
{

namespace
{
QMutex mutex;
ExitStatus& current()
{
    static ExitStatus status;
    return status;
}
} // namespace

void ExitStatus::request(int code, const QString& reason)
{
    QMutexLocker lock(&mutex);
    // A request with code 0 does not claim the record; the next one replaces it.
    if (current().code == 0)
        current() = { code, reason };
}

ExitStatus ExitStatus::requested()
{
    QMutexLocker lock(&mutex);
    return current();
}

void ExitStatus::clear()
{
    QMutexLocker lock(&mutex);
    current() = {};
}

} // namespace platform
