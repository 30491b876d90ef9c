/*
 * Wraps dlopen and dlsym and keeps the text of dlerror for errorString(). Symbols can be looked up
 * only after a successful load, and each load or lookup replaces the stored error.
 */
#include "platform/Library.h"

#include "platform/Log.h"

#include <QFile>
#include <dlfcn.h>

namespace platform
{

namespace
{
QString lastError()
{
    const char* text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QString();
}
} // namespace

Library::~Library()
{
    // dlclose only drops our reference; RTLD_NODELETE keeps the code mapped.
    if (handle_)
        dlclose(handle_);
}

bool Library::load(const QString& path)
{
    // A repeated load gives up the earlier handle first, so if it fails nothing is loaded.
    if (handle_) {
        dlclose(handle_);
        handle_ = nullptr;
    }
    path_ = path;
    dlerror();
    handle_ = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NODELETE);
    error_ = handle_ ? QString() : lastError();
    if (!handle_)
        qCWarning(lcLibrary).noquote() << "cannot load" << path << ":" << error_;
    return handle_ != nullptr;
}

void* Library::symbol(const char* name)
{
    if (!handle_) {
        error_ = QStringLiteral("library not loaded");
        return nullptr;
    }
    dlerror();
    void* address = dlsym(handle_, name);
    const QString error = lastError();
    error_ = error;
    if (!address && error_.isEmpty())
        error_ = QStringLiteral("symbol %1 is null").arg(QString::fromLatin1(name));
    // A symbol can exist with a null address: dlsym then reports no error, and error_ carries the
    // explanation for the nullptr.
    return error.isEmpty() ? address : nullptr;
}

} // namespace platform
