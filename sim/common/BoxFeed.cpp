/*
 * Hands out loaded boxes from the front of a list, at most one per timer tick. load() replaces the
 * list, start() sets the callbacks that turn() relies on, and turn() then runs until the list is
 * empty.
 */
#include "sim/common/BoxFeed.h"

#include <QFile>

namespace sim
{

BoxFeed::BoxFeed(QObject* parent)
    : QObject(parent)
{
    connect(&timer_, &QTimer::timeout, this, &BoxFeed::turn);
}

bool BoxFeed::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error_ = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    boxes_.clear();
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            boxes_ << QString::fromLatin1(line.trimmed());
    return true;
}

void BoxFeed::start(int ms, std::function<bool()> ready, std::function<void(const QString&)> send)
{
    ready_ = std::move(ready);
    send_ = std::move(send);
    if (ms > 0)
        timer_.start(ms);
    else
        timer_.stop();
}

void BoxFeed::turn()
{
    // Checked before ready_(), so the end is reported even while ready_() is false.
    if (boxes_.isEmpty()) {
        timer_.stop();
        Q_EMIT finished();
        return;
    }
    if (!ready_())
        return;
    const QString box = boxes_.takeFirst();
    send_(box);
    Q_EMIT sent(box);
}

} // namespace sim
