/*
 * Lists CUPS printers and keeps the process's selected printer name behind a mutex. An empty name
 * means no selection, and current() then asks CUPS for its default.
 */
#include "platform/Printers.h"

#include <QMutex>
#include <cups/cups.h>

namespace platform
{

namespace
{

QMutex& selectionMutex()
{
    static QMutex mutex;
    return mutex;
}

QString& selection()
{
    static QString name;
    return name;
}

} // namespace

QStringList Printers::installed()
{
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        // Instances are saved option sets of a printer already listed under its plain name, so
        // they are skipped.
        if (!dests[i].instance)
            names << QString::fromUtf8(dests[i].name);
    }
    cupsFreeDests(count, dests);
    return names;
}

QString Printers::current()
{
    {
        // The lock ends with this block, so the CUPS query below does not hold up other threads.
        QMutexLocker lock(&selectionMutex());
        if (!selection().isEmpty())
            return selection();
    }
    return QString::fromUtf8(cupsGetDefault2(CUPS_HTTP_DEFAULT));
}

void Printers::setCurrent(const QString& name)
{
    QMutexLocker lock(&selectionMutex());
    selection() = name;
}

QString Printers::selectContaining(const QString& fragment)
{
    const QString wanted = fragment.toUpper();
    // No lock is held here because setCurrent() takes the non-recursive mutex itself. An empty
    // fragment matches the first printer.
    for (const QString& name : installed()) {
        if (name.toUpper().contains(wanted)) {
            setCurrent(name);
            return name;
        }
    }
    return {};
}

void Printers::resetSelection()
{
    setCurrent(QString());
}

} // namespace platform
