#include "data/GridLocalizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

QString TGridLocalizer::defaultFileName()
{
    const QString folder
        = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir(folder).filePath(QStringLiteral("traducaodevexpress.ini"));
}

namespace
{
// A text kept between double quotes loses them; anything else is taken as it stands (a
// translated text may hold commas, which QSettings would split into a list).
QString unquoted(const QString& value)
{
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    return value;
}
} // namespace

bool TGridLocalizer::LoadFromFile(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Read by hand: the languages are numbered in the file's order, and QSettings lists its
    // groups sorted by name.
    languages_.clear();
    index_ = -1;
    for (const QString& raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            languages_.append({ line.mid(1, line.size() - 2).trimmed(), {} });
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && !languages_.isEmpty())
            languages_.last().texts.insert(
                line.left(equals).trimmed(), unquoted(line.mid(equals + 1).trimmed()));
    }
    return true;
}

QStringList TGridLocalizer::languages() const
{
    QStringList names;
    for (const Language& language : languages_)
        names.append(language.name);
    return names;
}

void TGridLocalizer::setLanguageIndex(int index)
{
    index_ = index >= 0 && index < languages_.size() ? index : -1;
}

QString TGridLocalizer::text(const QString& resource, const QString& fallback) const
{
    if (!active_ || index_ < 0)
        return fallback;
    return languages_.at(index_).texts.value(resource, fallback);
}
