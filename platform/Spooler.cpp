#include "platform/Spooler.h"

#include "platform/Settings.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cups/cups.h>

Q_LOGGING_CATEGORY(lcSpooler, "kavro.spooler")

namespace platform
{

namespace
{

Spooler::Result failure(Spooler::Step step)
{
    Spooler::Result r;
    r.failedAt = step;
    r.code = int(cupsLastError());
    r.message = QString::fromUtf8(cupsLastErrorString());
    return r;
}

bool printerExists(const QByteArray& name)
{
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (!dest)
        return false;
    cupsFreeDests(1, dest);
    return true;
}

template <int N>
ipp_t* request(ipp_op_t op, const char* uriName, const char* uri, const char* const (&attributes)[N])
{
    ipp_t* r = ippNewRequest(op);
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_URI, uriName, nullptr, uri);
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddStrings(r, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", N, nullptr, attributes);
    return r;
}

// A job as the scheduler reports it; state 0 when it cannot be read.
struct Job {
    int state = 0;
    int impressions = 0; // the backend counts one as it starts sending to the printer
};

Job readJob(int id)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", id);
    static const char* const attributes[] = { "job-state", "job-impressions-completed" };
    ipp_t* response = cupsDoRequest(
        CUPS_HTTP_DEFAULT, request(IPP_OP_GET_JOB_ATTRIBUTES, "job-uri", uri, attributes), "/");
    Job job;
    if (ipp_attribute_t* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
        job.state = ippGetInteger(a, 0);
    if (ipp_attribute_t* a = ippFindAttribute(response, "job-impressions-completed", IPP_TAG_INTEGER))
        job.impressions = ippGetInteger(a, 0);
    ippDelete(response);
    return job;
}

// A disabled queue keeps its jobs pending without saying so on the job.
bool printerStopped(const QByteArray& printer)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
        printer.constData());
    static const char* const attributes[] = { "printer-state" };
    ipp_t* response = cupsDoRequest(
        CUPS_HTTP_DEFAULT, request(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri", uri, attributes), "/");
    ipp_attribute_t* a = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM);
    const bool stopped = a && ippGetInteger(a, 0) == IPP_PSTATE_STOPPED;
    ippDelete(response);
    return stopped;
}

bool finished(int state)
{
    return state == IPP_JSTATE_COMPLETED || state == IPP_JSTATE_ABORTED || state == IPP_JSTATE_CANCELED;
}

// Why a job can only go on once someone acts on its queue; empty when it may still print by itself.
QString stuck(const Job& job, const QByteArray& printer)
{
    if (job.state == IPP_JSTATE_HELD)
        return QStringLiteral("held");
    if (job.state == IPP_JSTATE_STOPPED)
        return QStringLiteral("stopped");
    if (job.state == IPP_JSTATE_PENDING && printerStopped(printer))
        return QStringLiteral("waiting on a stopped queue");
    return {};
}

const char* stateName(int state)
{
    switch (state) {
    case IPP_JSTATE_PENDING:
        return "pending";
    case IPP_JSTATE_HELD:
        return "held";
    case IPP_JSTATE_PROCESSING:
        return "processing";
    case IPP_JSTATE_STOPPED:
        return "stopped";
    case IPP_JSTATE_CANCELED:
        return "canceled";
    case IPP_JSTATE_ABORTED:
        return "aborted";
    case IPP_JSTATE_COMPLETED:
        return "completed";
    }
    return "unknown";
}

// What an ended job left: a job the printer had begun taking may be out even though it did not
// complete, and one whose state is not known may still print.
PrintRun::Fate fateOf(const Job& job)
{
    if (job.state == IPP_JSTATE_COMPLETED)
        return PrintRun::Fate::Printed;
    if (!finished(job.state) || job.impressions > 0)
        return PrintRun::Fate::Unknown;
    return PrintRun::Fate::NotPrinted;
}

// The scheduler tells no one when a job ends, so its state is asked at growing intervals, in a wait
// that a stop request ends at once. What did not print is cancelled so that it cannot print later.
Spooler::Result awaitCompletion(
    const QByteArray& printer, int id, std::chrono::milliseconds completion, const PrintRun& run)
{
    const auto deadline = std::chrono::steady_clock::now() + completion;
    std::chrono::milliseconds pause(50);
    Job job = readJob(id);
    QString why;
    while (!finished(job.state)) {
        why = stuck(job, printer);
        if (!why.isEmpty())
            break;
        const QString state = QLatin1String(stateName(job.state));
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero()) {
            why = QStringLiteral("still %1 after %2 ms").arg(state).arg(completion.count());
            break;
        }
        if (sleepUnlessStopped(std::min(pause, left), run.stopToken())) {
            why = QStringLiteral("stopped while %1").arg(state);
            break;
        }
        pause = std::min(pause * 2, std::chrono::milliseconds(1000));
        job = readJob(id);
    }
    if (!finished(job.state)) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.constData(), id, 0);
        job = readJob(id);
        why += QStringLiteral(", cancelled");
    }
    Spooler::Result r;
    r.fate = fateOf(job);
    if (r.fate == PrintRun::Fate::Printed)
        return r;
    r.failedAt = Spooler::Step::Complete;
    r.code = job.state;
    r.message
        = QStringLiteral("job %1 %2").arg(id).arg(why.isEmpty() ? QLatin1String(stateName(job.state)) : why);
    if (r.fate == PrintRun::Fate::Unknown)
        r.message += QStringLiteral("; it may have printed");
    qCWarning(lcSpooler) << r.message;
    return r;
}

// Creates the job, sends its one document and waits for its end.
Spooler::Result submit(
    const QByteArray& name, const QByteArray& data, const PrintRun& run, std::chrono::milliseconds completion)
{
    const QByteArray title(Spooler::kDocumentName);
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), title.constData(), 0, nullptr);
    if (job <= 0)
        return failure(Spooler::Step::CreateJob);

    if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, title.constData(), CUPS_FORMAT_RAW, 1)
        != HTTP_STATUS_CONTINUE) {
        Spooler::Result r = failure(Spooler::Step::Transfer);
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        return r;
    }
    bool written = true;
    if (!data.isEmpty())
        written = cupsWriteRequestData(CUPS_HTTP_DEFAULT, data.constData(), size_t(data.size()))
            == HTTP_STATUS_CONTINUE;
    // Finishing also closes the request when the transfer broke off.
    const ipp_status_t done = cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
    if (!written || done > IPP_STATUS_OK_CONFLICTING) {
        // A job without its whole document must not print what it got.
        Spooler::Result r = failure(written ? Spooler::Step::Schedule : Spooler::Step::Transfer);
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        return r;
    }
    qCDebug(lcSpooler) << "job" << job << "on" << name << "with" << data.size() << "bytes";
    return awaitCompletion(name, job, completion, run);
}

} // namespace

std::chrono::milliseconds Spooler::completionTimeout()
{
    const int seconds = Settings::instance().value(QStringLiteral("station/spool_timeout_s"), 15).toInt();
    return std::chrono::seconds(std::max(seconds, 1));
}

Spooler::Result Spooler::printRaw(
    const QString& printer, const QByteArray& data, PrintRun run, std::chrono::milliseconds completion)
{
    const QByteArray name = printer.toUtf8();
    if (name.isEmpty() || !printerExists(name))
        return failure(Step::OpenPrinter);
    if (!run.beginHandoff()) {
        Result r;
        r.failedAt = Step::Complete;
        r.message = QStringLiteral("print stopped before the job was created");
        return r;
    }
    const Result r = submit(name, data, run, completion);
    run.settle(r.fate);
    return r;
}

} // namespace platform
