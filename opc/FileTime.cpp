/*
 * Converts between clocks by shifting the epoch and scaling the unit.
 */
#include "opc/FileTime.h"

#include <chrono>

namespace opcua
{

namespace
{
constexpr int64_t kUnixEpochTicks = 116444736000000000LL; // 1970-01-01 as a file time
constexpr double kTicksPerDay = 864000000000.0;
constexpr double kOleEpochDays = 109205.0; // 1601-01-01 to 1899-12-30
} // namespace

int64_t fileTimeNow()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return kUnixEpochTicks + std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
}

double fileTimeToOleDate(int64_t fileTime)
{
    // For 1970-01-01, 116444736000000000 ticks are 134774 days, and less 109205 that gives OLE
    // date 25569.
    return double(fileTime) / kTicksPerDay - kOleEpochDays;
}

} // namespace opcua
