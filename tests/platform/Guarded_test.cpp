#include "platform/CriticalSection.h"
#include "platform/EndSignal.h"
#include "platform/Guarded.h"
#include "platform/MainThread.h"
#include "platform/Thread.h"

#include <QString>
#include <gtest/gtest.h>
#include <thread>

using namespace platform;
using namespace std::chrono_literals;

TEST(Guarded, WaitReturnsOnNewDataTimeoutOrStop)
{
    Guarded<QString> holder;
    std::uint64_t seen = holder.version();

    std::thread writer([&] { holder.set("0001234567890123456789012"); });
    EXPECT_TRUE(holder.waitChanged(seen, std::chrono::milliseconds::max())); // no deadline
    writer.join();
    EXPECT_EQ(holder.get(), "0001234567890123456789012");

    // The same text again is new data (a second box with the same code); nothing new is a timeout.
    holder.set("0001234567890123456789012");
    EXPECT_TRUE(holder.waitChanged(seen, 0ms));
    EXPECT_FALSE(holder.waitChanged(seen, 10ms));

    StopSource stop;
    std::thread stopper([&] { stop.request_stop(); });
    EXPECT_FALSE(holder.waitChanged(seen, 1h, stop.get_token()));
    stopper.join();
    // Already stopped: returns at once, but data that is there is still reported.
    holder.set("x");
    EXPECT_TRUE(holder.waitChanged(seen, 1h, stop.get_token()));
    EXPECT_FALSE(holder.waitChanged(seen, 1h, stop.get_token()));
}

TEST(Guarded, WaitForAcceptsOnlyAMatchingValue)
{
    Guarded<QString> holder;
    std::thread writer([&] {
        holder.set("   \r\n");
        holder.set("ST,GS,  12.5kg");
    });
    const auto value = holder.waitFor([](const QString& v) { return v.contains("kg"); }, 1h);
    writer.join();
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, "ST,GS,  12.5kg");
    EXPECT_FALSE(holder.waitFor([](const QString& v) { return v.isEmpty(); }, 5ms).has_value());
}

TEST(Guarded, TakeAndClearEmptyWithoutCountingAsNewData)
{
    Guarded<QString> holder("abc");
    const auto before = holder.version();
    EXPECT_EQ(holder.take(), "abc");
    EXPECT_TRUE(holder.get().isEmpty());
    holder.set("d");
    holder.clear();
    EXPECT_TRUE(holder.get().isEmpty());
    EXPECT_EQ(holder.version(), before + 1);
}

namespace
{
// A label-like thread: frees itself at the end, and says so through a signal it shares.
class LabelRun : public Thread
{
public:
    LabelRun(EndSignal end, bool& destroyed)
        : end_(std::move(end))
        , destroyed_(destroyed)
    {
        setFreeOnTerminate(true);
    }
    ~LabelRun() override { destroyed_ = true; }

protected:
    void execute() override { end_.set(); }

private:
    EndSignal end_;
    bool& destroyed_;
};
} // namespace

TEST(EndSignal, StaysReadableAfterTheThreadReleasedItself)
{
    EndSignal end;
    bool destroyed = false;
    bool seenByWaiter = false;
    std::thread waiter([&] { seenByWaiter = end.wait(1h); });
    Thread::startNew<LabelRun>(end, destroyed);
    ASSERT_TRUE(MainThread::runUntil([&] { return destroyed; }, std::chrono::steady_clock::now() + 10s));
    waiter.join();
    EXPECT_TRUE(seenByWaiter);
    EXPECT_TRUE(end.isSet());
    EXPECT_TRUE(end.wait(0ms));
    end.reset();
    EXPECT_FALSE(end.wait(5ms));

    StopSource stop;
    stop.request_stop();
    EXPECT_FALSE(end.wait(1h, stop.get_token()));
}

TEST(CriticalSection, ReentrantForItsHolderAndExclusiveForOthers)
{
    CriticalSection section;
    auto tryFromOtherThread = [&] {
        bool got = false;
        std::thread([&] {
            got = section.tryEnter();
            if (got)
                section.leave();
        }).join();
        return got;
    };
    {
        CriticalSectionLocker outer(section);
        {
            CriticalSectionLocker inner(section); // the same thread enters again
            EXPECT_FALSE(tryFromOtherThread());
        }
        EXPECT_FALSE(tryFromOtherThread()); // entered twice, left once: still held
    }
    EXPECT_TRUE(tryFromOtherThread());
}
