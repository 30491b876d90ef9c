#pragma once

#include <QString>

namespace platform
{

// How the process is asked to end when something inside it gives up. The host program and the
// station module share this library, so a headless station that stops by a failure tells its host
// here, through exports that return nothing.
struct ExitStatus {
    int code = 0; // 0: nothing asked
    QString reason;

    // The first failure wins: what follows from it does not replace the cause.
    static void request(int code, const QString& reason);
    static ExitStatus requested();
    static void clear();
};

} // namespace platform
