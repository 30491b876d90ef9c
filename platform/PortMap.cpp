/*
 * Turns a port name into a device path by trying the rules in order, so a settings entry overrides
 * the COM numbering.
 */
#include "platform/PortMap.h"

#include "platform/Settings.h"

#include <QRegularExpression>

namespace platform
{

QString PortMap::devicePath(const QString& portName)
{
    if (portName.startsWith(QLatin1Char('/')))
        return portName;
    const QString mapped = Settings::instance().value(QStringLiteral("serial/") + portName).toString();
    if (!mapped.isEmpty())
        return mapped;
    static const QRegularExpression com(
        QStringLiteral("^COM([1-9][0-9]*)$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(portName);
    // "com3" gives /dev/ttyS2; "COM0" and "COM03" do not match and become /dev/COM0 and
    // /dev/COM03.
    if (m.hasMatch())
        return QStringLiteral("/dev/ttyS%1").arg(m.captured(1).toLongLong() - 1);
    return QStringLiteral("/dev/") + portName;
}

} // namespace platform
