/*
 * Checks that a server clock and a local clock may differ by up to three hours, and how a station
 * window is shown behind that check. The clocks are a fixed local time plus an offset in seconds,
 * so no result depends on the real time. The window tests share a fixture that swaps the global UI
 * service for a recording one. Each window is handed over in a unique_ptr while a QPointer tells
 * when it is destroyed. Modal windows that get shown close themselves from zero-delay timers,
 * because the modal call returns only after the close.
 */
#include "module/ExibirProducaoAutomatizada.h"
#include "platform/RecordingUiService.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

namespace
{

// Late enough that three hours more is 01:30 on 11 May, so comparing only the dates, or only the
// times of day, would fail the table below.
const QDateTime kLocal(QDate(2026, 5, 10), QTime(22, 30, 0));

TEST(RelogiosConferem, ThreeHoursEitherWayIsStillTheSameTime)
{
    const std::pair<qint64, bool> cases[] = {
        { 0, true },
        { 3 * 3600, true }, // limits inclusive
        { -3 * 3600, true },
        { 3 * 3600 + 1, false }, // across midnight too
        { -3 * 3600 - 1, false },
        { 86400, false },
    };
    for (const auto& [offset, same] : cases)
        EXPECT_EQ(RelogiosConferem(kLocal.addSecs(offset), kLocal), same) << offset;
    // A millisecond past the limit already counts.
    EXPECT_FALSE(RelogiosConferem(kLocal.addMSecs(3 * 3600 * 1000 + 1), kLocal));
}

// Accepts itself once shown, so that a modal run ends without a user.
class FakeStation : public QDialog
{
public:
    bool shown = false;

protected:
    void showEvent(QShowEvent* event) override
    {
        shown = true;
        QDialog::showEvent(event);
        // The timer fires from the event loop, after the show has finished, instead of closing the
        // dialog in the middle of its own show event.
        QTimer::singleShot(0, this, &QDialog::accept);
    }
};

class ShowStation : public testing::Test
{
protected:
    void SetUp() override
    {
        auto recording = std::make_unique<platform::RecordingUiService>();
        // Fetched before the move, since the service owns the object afterwards; usable until
        // TearDown replaces the instance.
        ui_ = recording.get();
        platform::UiService::setInstance(std::move(recording));
    }
    void TearDown() override { platform::UiService::setInstance(nullptr); }

    // The server clock comes first and the local one second; a negative offset puts the server
    // behind. The offset is captured by value because the function outlives this call.
    static TRelogios clocks(qint64 serverAhead)
    {
        return { [serverAhead] { return kLocal.addSecs(serverAhead); }, [] { return kLocal; } };
    }

    platform::RecordingUiService* ui_ = nullptr;
};

TEST_F(ShowStation, ModalRefusesWhenTheClocksDisagreeAndDestroysTheWindow)
{
    auto* window = new FakeStation;
    QPointer<FakeStation> watch(window);
    ExibirProducaoAutomatizada(std::unique_ptr<QWidget>(window), true, clocks(-3 * 3600 - 1));
    EXPECT_TRUE(watch.isNull());
    // Fatal when it fails, because the lines below index the first message.
    ASSERT_EQ(ui_->messages().size(), 1);
    EXPECT_EQ(ui_->messages()[0].text, "Data/hora do servidor é muito diferente do computador local.");
    EXPECT_EQ(ui_->messages()[0].icon, platform::MsgIcon::Warning);
    EXPECT_EQ(ui_->messages()[0].buttons, platform::MsgButtons::Ok);
}

TEST_F(ShowStation, ModalShowsAtTheLimitAndDestroysTheWindowWhenItCloses)
{
    auto* window = new FakeStation;
    QPointer<FakeStation> watch(window);
    bool shown = false;
    // The flag is copied out while the dialog still exists; once the call below returns, window is
    // a dangling pointer.
    QObject::connect(window, &QDialog::accepted, [&] { shown = window->shown; });
    ExibirProducaoAutomatizada(std::unique_ptr<QWidget>(window), true, clocks(3 * 3600));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(watch.isNull());
    EXPECT_TRUE(ui_->messages().isEmpty());
}

TEST_F(ShowStation, ModalWindowThatIsNotADialogRunsUntilItCloses)
{
    auto* window = new QWidget;
    QPointer<QWidget> watch(window);
    bool wasModal = false;
    QTimer::singleShot(0, window, [&] {
        // Sampled inside the modal run for the same reason: afterwards there is no window to ask.
        wasModal = window->isVisible() && window->isModal();
        window->close();
    });
    ExibirProducaoAutomatizada(std::unique_ptr<QWidget>(window), true, clocks(-3 * 3600));
    EXPECT_TRUE(wasModal);
    EXPECT_TRUE(watch.isNull());
}

// A station window that refuses to close until it is told it may.
class RefusingStation : public QWidget
{
public:
    bool mayClose = false;
    int refused = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // A close event that is not accepted leaves the widget open, so close() alone does not end
        // the modal run.
        event->setAccepted(mayClose);
        refused += mayClose ? 0 : 1;
    }
};

TEST_F(ShowStation, ModalRunsOnThroughHideMinimiseAndARefusedCloseUntilTheWindowAcceptsOne)
{
    auto* window = new RefusingStation;
    QPointer<RefusingStation> watch(window);
    QStringList seen;
    QTimer::singleShot(0, window, [&] {
        window->showMinimized();
        // Delivers whatever the state change posted before the window's survival is noted; the
        // same holds after the hide and the refused close.
        QCoreApplication::processEvents();
        seen << (watch ? "minimised" : "gone");
        window->hide();
        QHideEvent hide; // as the window system sends it on a switch of desktop
        QCoreApplication::sendEvent(window, &hide);
        QCoreApplication::processEvents();
        seen << (watch ? "hidden" : "gone");
        window->showNormal();
        window->close();
        QCoreApplication::processEvents();
        seen << (watch ? "refused" : "gone");
        // From here closeEvent accepts, so the next close is the one that ends the modal call.
        window->mayClose = true;
        window->close();
    });
    ExibirProducaoAutomatizada(std::unique_ptr<QWidget>(window), true, clocks(0));
    EXPECT_EQ(seen, (QStringList { "minimised", "hidden", "refused" }));
    EXPECT_TRUE(watch.isNull()) << "destroyed before the routine returns";
}

TEST_F(ShowStation, ModelessReturnsAtOnceAndTheWindowDestroysItselfOnClose)
{
    auto* window = new QWidget;
    QPointer<QWidget> watch(window);
    // The clocks are not consulted when modeless.
    ExibirProducaoAutomatizada(std::unique_ptr<QWidget>(window), false, clocks(86400));
    ASSERT_FALSE(watch.isNull());
    EXPECT_TRUE(window->isVisible());
    // A day's difference would raise the warning in the modal case, so the empty list proves that
    // the check was skipped.
    EXPECT_TRUE(ui_->messages().isEmpty());
    window->close();
    // Deferred deletion waits for an event loop and none is running here, so the event is
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

TEST_F(ShowStation, WithoutAWindowOnlyTheCheckRuns)
{
    ExibirProducaoAutomatizada(nullptr, true, clocks(0));
    EXPECT_TRUE(ui_->messages().isEmpty());
    // Four hours is 14400 seconds, past the limit of 10800. The recorder keeps its messages, so
    // the count of one belongs to this call alone.
    ExibirProducaoAutomatizada(nullptr, true, clocks(4 * 3600));
    EXPECT_EQ(ui_->messages().size(), 1);
}

} // namespace
