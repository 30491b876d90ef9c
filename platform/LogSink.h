#pragma once

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QObject>
#include <QString>

namespace platform
{

// The station's diagnostic lines ("dd/mm/yyyy hh:mm:ss:zzz: message"), written from any thread.
// Each line goes to the log category lcStation, to the log file named by the setting "log/file",
// and to lineWritten, which is always emitted on the main thread (a worker's line is queued there).
class LogSink : public QObject
{
    Q_OBJECT
public:
    static LogSink& instance();
    static QString formatLine(const QDateTime& when, const QString& message);

    // Stamps the message with the local clock and hands it on; returns the line.
    QString write(const QString& message);

Q_SIGNALS:
    void lineWritten(const QString& line);

private:
    LogSink() = default;
    void appendToFile(const QString& line);
    void rotateIfFull(const QString& path);
    QMutex fileMutex_;
    QFile file_;
    QString failedPath_;
};

} // namespace platform
