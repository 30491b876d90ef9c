#pragma once

#include <mutex>

namespace platform
{

// The process-wide critical-section type: re-entrant, so the thread that holds it may enter again
// (and must leave as often as it entered). lock/unlock make it usable with std::lock_guard.
class CriticalSection
{
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void enter() { mutex_.lock(); }
    bool tryEnter() { return mutex_.try_lock(); }
    void leave() { mutex_.unlock(); }
    void lock() { enter(); }
    bool try_lock() { return tryEnter(); }
    void unlock() { leave(); }

private:
    std::recursive_mutex mutex_;
};

// Holds a critical section for a scope.
class CriticalSectionLocker
{
public:
    explicit CriticalSectionLocker(CriticalSection& section)
        : section_(section)
    {
        section_.enter();
    }
    ~CriticalSectionLocker() { section_.leave(); }
    CriticalSectionLocker(const CriticalSectionLocker&) = delete;
    CriticalSectionLocker& operator=(const CriticalSectionLocker&) = delete;

private:
    CriticalSection& section_;
};

} // namespace platform
