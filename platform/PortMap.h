#pragma once

#include <QString>

namespace platform
{

// Serial port names as the database stores them ("COM3") to device paths: the settings file's
// [serial] group first (COM3=/dev/ttyUSB0), else COMn is /dev/ttyS<n-1>; a name that starts with
// "/" already is a path, any other name is taken from /dev.
class PortMap
{
public:
    static QString devicePath(const QString& portName);
};

} // namespace platform
