#include "platform/StateFolder.h"

#include "platform/PrivateFolder.h"
#include "platform/Settings.h"
#include "platform/Text.h"

#include <QDir>

namespace platform
{

namespace
{
QString configuredFolder()
{
    const QString set = Trim(Settings::instance().value(QStringLiteral("station/state_dir")).toString());
    if (!set.isEmpty())
        return set;
    // systemd lists one folder per StateDirectory= entry, separated by colons: ours is the first. It
    // is the service's, shared with what the plant view may read (a SQLite data folder): the
    // station's own state goes in a private folder inside it, and the service's keeps its mode.
    const QString systemd = qEnvironmentVariable("STATE_DIRECTORY").section(QLatin1Char(':'), 0, 0);
    if (!systemd.isEmpty())
        return systemd + QStringLiteral("/estacao");
    const QString xdg = qEnvironmentVariable("XDG_STATE_HOME");
    return (xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/state") : xdg) + QStringLiteral("/kavro");
}
} // namespace

QString stateFolder()
{
    QString folder = QDir::cleanPath(QDir(configuredFolder()).absolutePath());
    ensurePrivateFolder(folder);
    return folder + QLatin1Char('/');
}

} // namespace platform
