#include "platform/Settings.h"

#include "platform/Log.h"

#include <QFileInfo>
#include <QSettings>
#include <stdexcept>

namespace platform
{

Settings& Settings::instance()
{
    static Settings settings;
    return settings;
}

void Settings::load(const QString& iniPath)
{
    QHash<QString, QVariant> loaded;
    if (!iniPath.isEmpty()) {
        // A named file that is missing is a deployment mistake, not "use the defaults".
        if (!QFileInfo(iniPath).isFile())
            throw std::runtime_error(("settings file not found: " + iniPath).toStdString());
        QSettings ini(iniPath, QSettings::IniFormat);
        if (ini.status() != QSettings::NoError)
            throw std::runtime_error(("settings file cannot be read: " + iniPath).toStdString());
        for (const QString& key : ini.allKeys()) {
            QVariant value = ini.value(key);
            // QSettings splits an unquoted "Generic, Text Only" into a list, which reads back as an
            // empty text: keep it as the text that was meant (quote a value to keep it exactly).
            if (value.typeId() == QMetaType::QStringList)
                value = value.toStringList().join(QStringLiteral(", "));
            loaded.insert(key.toLower(), value);
        }
    }
    QMutexLocker lock(&mutex_);
    path_ = iniPath;
    values_ = std::move(loaded);
    qCInfo(lcSettings).noquote() << "settings:" << (iniPath.isEmpty() ? QStringLiteral("defaults") : iniPath);
}

QVariant Settings::value(const QString& key, const QVariant& defaultValue) const
{
    QMutexLocker lock(&mutex_);
    return values_.value(key.toLower(), defaultValue);
}

void Settings::setValue(const QString& key, const QVariant& value)
{
    QMutexLocker lock(&mutex_);
    values_.insert(key.toLower(), value);
}

void Settings::remove(const QString& key)
{
    QMutexLocker lock(&mutex_);
    values_.remove(key.toLower());
}

QString Settings::path() const
{
    QMutexLocker lock(&mutex_);
    return path_;
}

} // namespace platform
