#include "platform/LogSink.h"

#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Settings.h"

namespace platform
{

LogSink& LogSink::instance()
{
    static LogSink* sink = new LogSink; // never destroyed: threads may still log during exit
    return *sink;
}

QString LogSink::formatLine(const QDateTime& when, const QString& message)
{
    return Format::formatDateTime(QStringLiteral("dd/mm/yyyy hh:mm:ss:zzz"), when) + QStringLiteral(": ")
        + message;
}

QString LogSink::write(const QString& message)
{
    const QString line = formatLine(QDateTime::currentDateTime(), message);
    qCInfo(lcStation).noquote() << message;
    appendToFile(line);
    // Through the main thread's call queue, so a line keeps its place among the thread's window updates.
    if (MainThread::isCurrent())
        Q_EMIT lineWritten(line);
    else
        MainThread::queue([this, line] { Q_EMIT lineWritten(line); });
    return line;
}

void LogSink::appendToFile(const QString& line)
{
    const QString path = Settings::instance().value(QStringLiteral("log/file")).toString();
    QMutexLocker lock(&fileMutex_);
    if (path.isEmpty()) {
        file_.close();
        return;
    }
    if (file_.fileName() != path || !file_.isOpen()) {
        file_.close();
        file_.setFileName(path);
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            if (failedPath_ != path) // once, not once per line
                qCWarning(lcStation).noquote() << "log file cannot be opened:" << path << file_.errorString();
            failedPath_ = path;
            return;
        }
        failedPath_.clear();
    }
    file_.write((line + '\n').toUtf8());
    file_.flush();
    rotateIfFull(path);
}

// A station runs for months: past its cap (setting "log/max_size_kb", default 10 MB) the file
// becomes path.1, older ones move one place up, and the oldest beyond "log/keep_files" (3) goes.
void LogSink::rotateIfFull(const QString& path)
{
    const qint64 cap
        = Settings::instance().value(QStringLiteral("log/max_size_kb"), 10240).toLongLong() * 1024;
    if (cap <= 0 || file_.size() < cap)
        return;
    const int keep = std::max(1, Settings::instance().value(QStringLiteral("log/keep_files"), 3).toInt());
    file_.close();
    QFile::remove(path + QLatin1Char('.') + QString::number(keep));
    for (int i = keep - 1; i >= 1; --i)
        QFile::rename(
            path + QLatin1Char('.') + QString::number(i), path + QLatin1Char('.') + QString::number(i + 1));
    QFile::rename(path, path + QStringLiteral(".1"));
    // Reopened by the next line.
}

} // namespace platform
