#pragma once

#include <QString>

namespace platform
{

// A folder of this user under the system temporary folder (`name` followed by "-" and the user
// id), mode 0700, created when missing; with its closing separator. A folder of that name owned by
// someone else, or that is not a plain folder, is refused with std::runtime_error.
QString privateFolder(const QString& name);

// Creates `folder` (and its parents) when missing and makes sure it is a plain folder of this user
// with mode 0700; std::runtime_error otherwise.
void ensurePrivateFolder(const QString& folder);

} // namespace platform
