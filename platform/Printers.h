#pragma once

#include <QString>
#include <QStringList>

namespace platform
{

// The installed printers (CUPS destinations, in the scheduler's order) and the process's current
// printer: the CUPS default until a caller selects another one. Safe from any thread.
class Printers
{
public:
    static QStringList installed();
    // The selected printer, else the scheduler's default; empty when there is neither.
    static QString current();
    static void setCurrent(const QString& name);
    // The first installed printer whose name contains the fragment (case-insensitive) becomes the
    // current printer; with no match the current printer is unchanged. Returns the match or "".
    static QString selectContaining(const QString& fragment);
    // Forgets the selection (tests that switch schedulers).
    static void resetSelection();
};

} // namespace platform
