/*
 * Keeps a list of requested sounds instead of playing them, with a mutex guarding the list.
 */
#include "platform/RecordingSoundService.h"

#include <QFileInfo>

namespace platform
{

void RecordingSoundService::play(const QString& file)
{
    if (!QFileInfo(file).isFile()) {
        // Called before the lock is taken: beep() locks the same non-recursive mutex and would
        // deadlock otherwise.
        beep();
        return;
    }
    QMutexLocker lock(&mutex_);
    sounds_ << QStringLiteral("play ") + file;
}

void RecordingSoundService::beep()
{
    QMutexLocker lock(&mutex_);
    sounds_ << QStringLiteral("beep");
}

QStringList RecordingSoundService::sounds() const
{
    QMutexLocker lock(&mutex_);
    return sounds_;
}

void RecordingSoundService::clear()
{
    QMutexLocker lock(&mutex_);
    sounds_.clear();
}

} // namespace platform
