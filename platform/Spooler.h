#pragma once

#include <QByteArray>
#include <QString>

namespace platform
{

// Raw print jobs through the CUPS scheduler: the bytes reach the printer unchanged.
class Spooler
{
public:
    // The step of a job that failed, in the order a job goes through them.
    enum class Step { None, OpenPrinter, CreateJob, Transfer, Schedule };

    struct Result {
        Step failedAt = Step::None;
        int code = 0; // the scheduler's status code of the failure
        QString message; // the scheduler's text of the failure
        bool ok() const { return failedAt == Step::None; }
    };

    static constexpr const char* kDocumentName = "Spooler Document Name";

    // One RAW job with the bytes as its only document on the named printer.
    static Result printRaw(const QString& printer, const QByteArray& data,
        const QString& documentName = QString::fromLatin1(kDocumentName));
};

} // namespace platform
