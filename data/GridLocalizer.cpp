#include "data/GridLocalizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

QString TGridLocalizer::defaultFileName()
{
    const QString folder
        = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir(folder).filePath(QStringLiteral("traducaodevexpress.ini"));
}

bool TGridLocalizer::LoadFromFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return false;
    QSettings ini(path, QSettings::IniFormat);
    path_ = path;
    languages_ = ini.childGroups();
    index_ = -1;
    texts_.clear();
    return true;
}

void TGridLocalizer::setLanguageIndex(int index)
{
    texts_.clear();
    index_ = index >= 0 && index < languages_.size() ? index : -1;
    if (index_ < 0)
        return;
    QSettings ini(path_, QSettings::IniFormat);
    ini.beginGroup(languages_.at(index_));
    for (const QString& key : ini.childKeys())
        texts_.insert(key, ini.value(key).toString());
}

QString TGridLocalizer::text(const QString& resource, const QString& fallback) const
{
    if (!active_)
        return fallback;
    return texts_.value(resource, fallback);
}
