#pragma once

#include <QString>
#include <exception>

namespace platform
{

// The message of a caught exception, for logs and messages ("unknown exception" when it has none).
QString exceptionText(const std::exception_ptr& error);

} // namespace platform
