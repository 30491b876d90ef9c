#pragma once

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
        int code = 0; // the scheduler's status code of the failure
        QString message; // the scheduler's text of the failure
        bool ok() const { return failedAt == Step::None; }
    };

    static constexpr const char* kDocumentName = "Spooler Document Name";

    // One RAW job with the bytes as its only document on the named printer. With a completion time,
    // the job must also have been handed to the printer within it: a job still waiting then (printer
    // off, queue stopped) is cancelled, so that it cannot print later, and fails at Complete, as does
    // a job the scheduler aborted or someone cancelled.
    static Result printRaw(const QString& printer, const QByteArray& data,
        const QString& documentName = QString::fromLatin1(kDocumentName),
        std::chrono::milliseconds completion = std::chrono::milliseconds::zero());
};

} // namespace platform
