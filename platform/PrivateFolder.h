#pragma once

#include <QString>

namespace platform
{

// A folder of this user under the system temporary folder (`name` followed by "-" and the user
// id), mode 0700, created when missing; with its closing separator. A folder of that name owned by
// someone else, or that is not a plain folder, is refused with std::runtime_error.
QString privateFolder(const QString& name);

} // namespace platform
