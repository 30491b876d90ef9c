#pragma once

#include <cstdint>

namespace opcua
{

// OPC UA date-times are Windows file times: 100 ns ticks since 1601-01-01 UTC.
int64_t fileTimeNow();
// The same instant as an OLE automation date (days since 1899-12-30, UTC).
double fileTimeToOleDate(int64_t fileTime);

} // namespace opcua
