#pragma once

#include "platform/PrintRun.h"

#include <QByteArray>
#include <QString>
#include <chrono>

namespace platform
{

// Raw print jobs through the CUPS scheduler: the bytes reach the printer unchanged.
class Spooler
{
public:
    // The step of a job that failed, in the order a job goes through them.
    enum class Step { None, OpenPrinter, CreateJob, Transfer, Schedule, Complete };

    struct Result {
        Step failedAt = Step::None;
        int code = 0; // the scheduler's status code of the failure, or the job's last state
        QString message; // the scheduler's text of the failure
        PrintRun::Fate fate = PrintRun::Fate::NotPrinted;
        bool ok() const { return failedAt == Step::None; }
    };

    static constexpr const char* kDocumentName = "Spooler Document Name";

    // How long a job may take to print: station/spool_timeout_s (15 s, at least 1 s).
    static std::chrono::milliseconds completionTimeout();

    // One RAW job with the bytes as its only document on the named printer, printed only once the
    // scheduler says the job completed. A job that cannot complete (held, its queue stopped or
    // disabled, the printer stopped) fails at once, one still waiting at the end of `completion` or
    // when the run is asked to stop fails then; either is cancelled, so that it cannot print later.
    // A job aborted or cancelled by someone else fails too. The run hears of the hand-off and its fate
    // (unknown when the printer had begun taking the job or its state could not be read), and a stop
    // requested before the job is created sends nothing.
    static Result printRaw(const QString& printer, const QByteArray& data, PrintRun run = PrintRun(),
        std::chrono::milliseconds completion = completionTimeout());
};

} // namespace platform
