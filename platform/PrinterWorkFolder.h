#pragma once

#include <QString>

namespace platform
{

// The folder where label work files are written before they go to a printer: one per user under
// the system temporary folder, mode 0700. A folder of that name owned by someone else, or that is
// not a plain folder, is refused.
class PrinterWorkFolder
{
public:
    // The folder, created when missing; throws std::runtime_error when it cannot be used.
    static QString path();
    // Creates the file only when nothing (not even a link) has that name; false when something does.
    // Throws std::runtime_error on any other failure.
    static bool createExclusive(const QString& file);
};

} // namespace platform
