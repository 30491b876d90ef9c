#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QVariant>

namespace platform
{

// The station's settings file (estacao --config FILE), INI through QSettings. Read once at load and
// held in memory, so that any thread may read it without touching the file.
class Settings
{
public:
    static Settings& instance();
    void load(const QString& iniPath); // empty path: defaults only
    QVariant value(const QString& key, const QVariant& defaultValue = {}) const; // "group/key"
    void setValue(const QString& key, const QVariant& value); // in memory (tests)
    void remove(const QString& key);
    QString path() const;

private:
    Settings() = default;
    mutable QMutex mutex_;
    QString path_;
    QHash<QString, QVariant> values_;
};

} // namespace platform
