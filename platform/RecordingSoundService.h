#pragma once

#include "platform/SoundService.h"

#include <QMutex>
#include <QStringList>

namespace platform
{

// For tests: records "play <file>" or "beep" for every sound asked for, applying the missing-file rule.
class RecordingSoundService : public SoundService
{
public:
    void play(const QString& file) override;
    void beep() override;
    QStringList sounds() const;
    void clear();

private:
    mutable QMutex mutex_;
    QStringList sounds_;
};

} // namespace platform
