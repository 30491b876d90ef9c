#pragma once

#include <QString>

namespace platform
{

// A shared library loaded at run time. It is never unloaded (RTLD_NODELETE): code and Qt metadata
// it registered must stay valid until the process ends.
class Library
{
public:
    Library() = default;
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool load(const QString& path); // RTLD_NOW: missing symbols fail here, not at the first call
    bool isLoaded() const { return handle_ != nullptr; }
    void* symbol(const char* name); // nullptr when missing (see errorString)
    template <class Fn> Fn function(const char* name) { return reinterpret_cast<Fn>(symbol(name)); }
    QString errorString() const { return error_; }
    QString path() const { return path_; }

private:
    void* handle_ = nullptr;
    QString path_;
    QString error_;
};

} // namespace platform
