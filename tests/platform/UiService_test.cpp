/*
 * Checks how message requests are answered by a headless, a recording and a widget-based service
 * behind the same interface. The first two answer by themselves, from a default or a script. The
 * widget tests show real message boxes, so they need a running QApplication and a main thread that
 * processes events. Boxes that hold up their caller are answered by an event filter that presses a
 * button, while boxes that let the caller go on are looked up among the top-level widgets and
 * closed by hand.
 */
#include "platform/HeadlessUiService.h"
#include "platform/MainThread.h"
#include "platform/RecordingUiService.h"
#include "platform/WidgetUiService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QThread>
#include <gtest/gtest.h>
#include <vector>

using namespace platform;

TEST(UiService, DefaultAnswerIsOkOrYes)
{
    const struct {
        MsgButtons buttons;
        MsgResult answer;
    } cases[] = { { MsgButtons::Ok, MsgResult::Ok }, { MsgButtons::OkCancel, MsgResult::Ok },
        { MsgButtons::YesNo, MsgResult::Yes }, { MsgButtons::YesNoCancel, MsgResult::Yes } };
    HeadlessUiService headless;
    for (const auto& c : cases) {
        EXPECT_EQ(defaultAnswer(c.buttons), c.answer);
        EXPECT_EQ(headless.showMessage("x", "c", MsgIcon::Warning, c.buttons), c.answer);
    }
}

TEST(UiService, InstanceIsHeadlessUntilReplacedAndFallsBackOnNull)
{
    UiService::setInstance(std::make_unique<RecordingUiService>());
    auto* recording = dynamic_cast<RecordingUiService*>(&UiService::instance());
    ASSERT_NE(recording, nullptr);
    UiService::instance().showMessage("hello");
    EXPECT_EQ(recording->texts(), QStringList { "hello" });
    // Ownership went in with the unique_ptr, so recording must not be used after this line. The
    // instance is shared by the process, and passing null also leaves a headless service for later
    // tests.
    UiService::setInstance(nullptr);
    EXPECT_NE(dynamic_cast<HeadlessUiService*>(&UiService::instance()), nullptr);
}

TEST(RecordingUiService, RecordsFromWorkerThreadsAndAnswersFromScript)
{
    RecordingUiService ui;
    // One scripted answer for two calls: the first takes No, the second finds the script empty.
    ui.scriptAnswer(MsgResult::No);
    MsgResult first {}, second {};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        first = ui.showMessage(
            "Balança desconectada", ".:: Advertência ::.", MsgIcon::Warning, MsgButtons::YesNo);
        second = ui.showMessage("again", {}, MsgIcon::None, MsgButtons::YesNo);
    }));
    worker->start();
    ASSERT_TRUE(ui.waitForCount(2, 5000));
    // The count can reach 2 before the second showMessage() has returned, so first and second are
    // read only once the thread has ended.
    ASSERT_TRUE(worker->wait(5000));
    EXPECT_EQ(first, MsgResult::No);
    EXPECT_EQ(second, MsgResult::Yes); // script used up: default answer
    const auto messages = ui.messages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].caption, ".:: Advertência ::.");
    EXPECT_EQ(messages[0].icon, MsgIcon::Warning);
    EXPECT_EQ(messages[0].buttons, MsgButtons::YesNo);
    EXPECT_FALSE(ui.waitForCount(3, 0));
}

namespace
{
// Presses the given button of every message box as soon as it is shown.
class BoxAnswerer : public QObject
{
public:
    explicit BoxAnswerer(QMessageBox::StandardButton button)
        : button_(button)
    {
        // Installed on the application object, the filter sees the events of main-thread objects,
        // so it finds boxes the service creates itself.
        qApp->installEventFilter(this);
    }
    ~BoxAnswerer() override { qApp->removeEventFilter(this); }
    QString seenText;
    Qt::TextFormat seenFormat = Qt::AutoText;
    QThread* seenOn = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box && event->type() == QEvent::Show) {
            seenText = box->text();
            seenFormat = box->textFormat();
            seenOn = QThread::currentThread();
            // Queued, so the click runs from an event loop after the Show event is handled and not
            // in the middle of showing the box. The box must carry button_, as button() gives null
            // otherwise.
            QMetaObject::invokeMethod(box->button(button_), &QAbstractButton::click, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QMessageBox::StandardButton button_;
};
} // namespace

TEST(WidgetUiService, WorkerCallIsShownOnMainThreadAndGetsTheAnswer)
{
    WidgetUiService ui;
    BoxAnswerer answerer(QMessageBox::No);
    // Starts as an answer that a YesNo box cannot give, so No must come from the click.
    MsgResult result = MsgResult::Ok;
    std::unique_ptr<QThread> worker(QThread::create(
        [&] { result = ui.showMessage("Continuar?", "Pergunta", MsgIcon::Question, MsgButtons::YesNo); }));
    // The worker's box is shown by this thread, so it must keep processing events; a plain
    // worker->wait() here would leave both threads waiting for each other.
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    EXPECT_EQ(result, MsgResult::No);
    EXPECT_EQ(answerer.seenText, "Continuar?");
    EXPECT_EQ(answerer.seenOn, qApp->thread());
}

TEST(WidgetUiService, MainThreadCallShowsDirectly)
{
    WidgetUiService ui;
    BoxAnswerer answerer(QMessageBox::Cancel);
    // The test runs no loop of its own: the call itself has to process events until the queued
    // click arrives.
    EXPECT_EQ(ui.showMessage("Gravar?", {}, MsgIcon::None, MsgButtons::OkCancel), MsgResult::Cancel);
    EXPECT_EQ(answerer.seenText, "Gravar?");
}

TEST(WidgetUiService, CarriageReturnsBreakLinesAndTheTextIsShownAsItStands)
{
    // A "\r\n" pair is one break and a lone "\r" is one too, so "a\r\nb\r\rc\n" gives a, b, an
    // empty line and c.
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        { "Balança desconectada\rVerifique o cabo", "Balança desconectada\nVerifique o cabo" },
        { "a\r\nb\r\rc\n", "a\nb\n\nc\n" },
        { "\r", "\n" },
        { "ERROR_0019: <b>x</b>", "ERROR_0019: <b>x</b>" },
    };
    WidgetUiService ui;
    BoxAnswerer answerer(QMessageBox::Ok);
    for (const auto& c : cases) {
        ui.showMessage(c.text);
        EXPECT_EQ(answerer.seenText, c.shown);
        EXPECT_EQ(answerer.seenFormat, Qt::PlainText);
    }
}

namespace
{
// Touches widgets, so call it on the main thread only.
QList<QMessageBox*> openBoxes()
{
    QList<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            boxes << box;
    return boxes;
}
} // namespace

// A reading thread's warning on an unattended line: it goes on at once, and the warning stays on
// screen (once, however often it repeats) until someone closes it.
TEST(WidgetUiService, WorkerWarningDoesNotWaitAndStaysOpenOncePerText)
{
    WidgetUiService ui;
    std::vector<MsgResult> results;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        for (int i = 0; i < 3; ++i)
            results.push_back(ui.showMessage("Balança desconectada", "Aviso", MsgIcon::Warning));
    }));
    worker->start();
    // This thread handles no events while it waits, so a showMessage() that needed the box closed
    // would run into the timeout.
    ASSERT_TRUE(worker->wait(5000)) << "the worker waited for the operator";
    EXPECT_EQ(results, std::vector<MsgResult>(3, MsgResult::Ok));

    ASSERT_TRUE(MainThread::runUntil(
        [] { return !openBoxes().isEmpty(); }, std::chrono::steady_clock::now() + std::chrono::seconds(5)));
    // The first visible box ends the wait above. Running what is still queued gives a second box
    // for the repeated text the chance to appear before the count.
    MainThread::runPending();
    const QList<QMessageBox*> boxes = openBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->text(), "Balança desconectada");
    EXPECT_EQ(boxes[0]->windowTitle(), "Aviso");
    EXPECT_EQ(boxes[0]->textFormat(), Qt::PlainText);
    EXPECT_FALSE(boxes[0]->isModal());
    boxes[0]->button(QMessageBox::Ok)->click();
    // No event loop turns here, so objects left to deleteLater() by the click are deleted by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(openBoxes().isEmpty());
}
