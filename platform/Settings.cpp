#include "platform/Settings.h"

#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>
#include <algorithm>
#include <stdexcept>

namespace platform
{

namespace
{

[[noreturn]] void refuse(const QString& what, const QString& path)
{
    throw std::runtime_error((what + path).toStdString());
}

// QSettings reads anything, random bytes included, as a (mostly empty) set of keys: a file that is
// not UTF-8 text made of comments, [group] lines and key=value lines is refused instead.
void checkIniText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        refuse(QStringLiteral("settings file cannot be read: "), path);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(file.readAll());
    if (utf8.hasError())
        refuse(QStringLiteral("not a settings file (not UTF-8 text): "), path);
    int number = 0;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        ++number;
        const QString line = raw.trimmed();
        const bool control = std::any_of(line.begin(), line.end(),
            [](QChar c) { return c.category() == QChar::Other_Control && c != QLatin1Char('\t'); });
        const bool comment = line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'));
        const bool group = line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'));
        const bool pair = line.indexOf(QLatin1Char('=')) > 0;
        if (control || !(line.isEmpty() || comment || group || pair))
            refuse(QStringLiteral("not a settings file (line %1 is neither [group] nor key=value): ")
                       .arg(number),
                path);
    }
}

} // namespace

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
        checkIniText(iniPath);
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
