/*
 * Collects lines under a mutex; linhas() returns a copy, so a test can read it while other threads
 * append.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <mutex>

// Log lines collected from any thread.
class RegistroLinhas
{
public:
    void operator()(const QString& linha)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        linhas_ << linha;
    }
    QStringList linhas() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return linhas_;
    }
    // Counts matching lines, not occurrences: two hits in one line count once.
    int contendo(const QString& trecho) const { return int(linhas().filter(trecho).size()); }

private:
    mutable std::mutex mutex_;
    QStringList linhas_;
};
