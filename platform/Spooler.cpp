#include "platform/Spooler.h"

#include <QLoggingCategory>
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

} // namespace

Spooler::Result Spooler::printRaw(const QString& printer, const QByteArray& data, const QString& documentName)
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
    return {};
}

} // namespace platform
