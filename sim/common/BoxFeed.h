#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace sim
{

// A file of boxes (one a line, blank lines skipped) handed out one at a time on a timer, as boxes
// reach a line's controller. A turn passes while ready() says the station cannot take a box, so a
// box is never sent into nothing; it goes at a later turn.
class BoxFeed : public QObject
{
    Q_OBJECT
public:
    explicit BoxFeed(QObject* parent = nullptr);

    // Reads the boxes; false (with errorString()) when the file cannot be read.
    bool load(const QString& path);
    QString errorString() const { return error_; }
    const QStringList& boxes() const { return boxes_; }

    // Every `ms`, while ready() holds, passes the next box to send(); ms <= 0 stops.
    void start(int ms, std::function<bool()> ready, std::function<void(const QString&)> send);

Q_SIGNALS:
    void sent(const QString& box);
    // The turn after the last box.
    void finished();

private:
    void turn();

    QStringList boxes_;
    QString error_;
    QTimer timer_;
    std::function<bool()> ready_;
    std::function<void(const QString&)> send_;
};

} // namespace sim
