#include "platform/Spooler.h"

#include <QLoggingCategory>
#include <cups/cups.h>
#include <thread>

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

// The job's state as the scheduler reports it; 0 when it cannot be read.
int jobState(int job)
{
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const attributes[] = { "job-state" };
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, attributes);
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    ipp_attribute_t* state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
    const int value = state ? ippGetInteger(state, 0) : 0;
    ippDelete(response);
    return value;
}

// The scheduler tells no one when a job ends, so its state is asked at growing intervals.
Spooler::Result awaitCompletion(const QByteArray& printer, int job, std::chrono::milliseconds completion)
{
    const auto deadline = std::chrono::steady_clock::now() + completion;
    std::chrono::milliseconds pause(50);
    int state = jobState(job);
    while (state != IPP_JSTATE_COMPLETED && state != IPP_JSTATE_ABORTED && state != IPP_JSTATE_CANCELED
        && std::chrono::steady_clock::now() + pause < deadline) {
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(1000));
        state = jobState(job);
    }
    if (state == IPP_JSTATE_COMPLETED)
        return {};
    Spooler::Result r;
    r.failedAt = Spooler::Step::Complete;
    r.code = state;
    if (state == IPP_JSTATE_ABORTED || state == IPP_JSTATE_CANCELED) {
        r.message = QStringLiteral("job %1 %2").arg(job).arg(
            state == IPP_JSTATE_ABORTED ? QStringLiteral("aborted") : QStringLiteral("canceled"));
    } else {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.constData(), job, 0);
        r.message = QStringLiteral("job %1 not printed in %2 ms (state %3), cancelled")
                        .arg(job)
                        .arg(completion.count())
                        .arg(state);
    }
    qCWarning(lcSpooler) << r.message;
    return r;
}

} // namespace

Spooler::Result Spooler::printRaw(
    const QString& printer, const QByteArray& data, const QString& documentName, std::chrono::milliseconds completion)
{
    const QByteArray name = printer.toUtf8();
    if (name.isEmpty() || !printerExists(name))
        return failure(Step::OpenPrinter);

    const QByteArray title = documentName.toUtf8();
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), title.constData(), 0, nullptr);
    if (job <= 0)
        return failure(Step::CreateJob);

    if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, title.constData(), CUPS_FORMAT_RAW, 1)
        != HTTP_STATUS_CONTINUE) {
        Result r = failure(Step::Transfer);
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        return r;
    }
    bool written = true;
    if (!data.isEmpty())
        written = cupsWriteRequestData(CUPS_HTTP_DEFAULT, data.constData(), size_t(data.size()))
            == HTTP_STATUS_CONTINUE;
    // Finishing also closes the request when the transfer broke off.
    const ipp_status_t finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
    if (!written)
        return failure(Step::Transfer);
    if (finished > IPP_STATUS_OK_CONFLICTING)
        return failure(Step::Schedule);
    qCDebug(lcSpooler) << "job" << job << "on" << printer << "with" << data.size() << "bytes";
    if (completion > std::chrono::milliseconds::zero())
        return awaitCompletion(name, job, completion);
    return {};
}

} // namespace platform
