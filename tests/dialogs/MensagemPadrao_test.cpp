/*
 * Checks ExibeMensagemPadrao in its three settings: modal on the main thread, non-modal when
 * called from a worker thread, and handed to the message service when no widget service is
 * installed. The fixture records sounds and clears the configured error sound, so a beep is the
 * default; each test installs the UI service it needs. For the modal case FechaComOk reads the
 * window into a Janela and clicks Ok, without which the call would not return. The worker case
 * pumps the main thread by hand until the windows appear.
 */
#include "dialogs/U_MensagemPadrao.h"
#include "platform/MainThread.h"
#include "platform/RecordingSoundService.h"
#include "platform/RecordingUiService.h"
#include "platform/Settings.h"
#include "platform/SoundService.h"
#include "platform/WidgetUiService.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace platform;

namespace
{

// What the window looked like when it came up; it is then closed with its Ok button.
struct Janela {
    // Doubles as the latch of FechaComOk: once it is true, later windows are ignored.
    bool vista = false;
    QString texto;
    int tamanho = 0;
    QColor cor;
    bool negrito = false;
    // The starting values are the opposite of what the test expects, so a window that was never
    // read cannot pass for a correct one.
    bool okVisivel = false, simVisivel = true, naoVisivel = true;
    QStringList sonsAoMostrar;
};

class FechaComOk : public QObject
{
public:
    explicit FechaComOk(Janela& j, RecordingSoundService* sons)
        : j_(j)
        , sons_(sons)
    {
        qApp->installEventFilter(this);
    }
    ~FechaComOk() override { qApp->removeEventFilter(this); }

    // Reads the window once its platform window is shown, which is the last step before the modal
    // loop starts, and then closes it from that loop.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Show events also reach widgets; isWindowType lets through just the platform window, a
        // QWindow.
        if (e->type() != QEvent::Show || !o->isWindowType() || j_.vista)
            return false;
        // The event carries the QWindow, so the dialog is found by comparing each top-level
        // widget's windowHandle with it.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* f = qobject_cast<TF_MensagemPadrao*>(w);
            if (f && static_cast<QObject*>(f->windowHandle()) == o)
                le(f);
        }
        return false;
    }

private:
    // Copies what the tests need while the window is up, because they look at it after the dialog
    // has closed.
    void le(TF_MensagemPadrao* f)
    {
        j_.vista = true;
        j_.texto = f->lblMsg->text();
        j_.tamanho = f->lblMsg->font().pointSize();
        j_.negrito = f->lblMsg->font().bold();
        j_.cor = f->lblMsg->palette().color(QPalette::WindowText);
        // isVisibleTo asks whether the button would show together with its window, so the answer
        // does not depend on the window's own state at this moment.
        j_.okVisivel = f->btnOk->isVisibleTo(f);
        j_.simVisivel = f->btnSim->isVisibleTo(f);
        j_.naoVisivel = f->btnNao->isVisibleTo(f);
        j_.sonsAoMostrar = sons_->sounds();
        // With f as the context object, the queued click is dropped if the window is destroyed
        // first.
        QMetaObject::invokeMethod(
            f, [f] { f->btnOk->click(); }, Qt::QueuedConnection);
    }

    Janela& j_;
    RecordingSoundService* sons_;
};

class MensagemPadraoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto s = std::make_unique<RecordingSoundService>();
        sons = s.get();
        SoundService::setInstance(std::move(s));
        // Removes a sound file left in the settings, so each test starts with the beep.
        Settings::instance().remove(QStringLiteral("sound/error_file"));
    }
    void TearDown() override
    {
        SoundService::setInstance(nullptr);
        UiService::setInstance(nullptr);
    }
    RecordingSoundService* sons = nullptr;
};

} // namespace

TEST_F(MensagemPadraoTest, operatorSeesTrimmedRedTextWithOnlyOkModally)
{
    UiService::setInstance(std::make_unique<WidgetUiService>());
    Janela janela;
    FechaComOk fecha(janela, sons);
    // Returns after the queued click on Ok, so janela is already filled in on the next line. The
    // leading spaces and tab and the trailing line break have to be gone from the text.
    ExibeMensagemPadrao(QStringLiteral("  \tFalha na impressão!\r\n"), 20, true);

    ASSERT_TRUE(janela.vista);
    EXPECT_EQ(janela.texto, QStringLiteral("Falha na impressão!"));
    EXPECT_EQ(janela.tamanho, 20);
    EXPECT_TRUE(janela.negrito);
    EXPECT_EQ(janela.cor, QColor(Qt::red));
    EXPECT_TRUE(janela.okVisivel);
    EXPECT_FALSE(janela.simVisivel);
    EXPECT_FALSE(janela.naoVisivel);
    // No sound file configured: a beep, already while the window is up.
    EXPECT_EQ(janela.sonsAoMostrar, QStringList { QStringLiteral("beep") });
}

namespace
{
// Windows that were closed but not yet deleted are still among the top-level widgets, hence the
// test for visibility.
QList<TF_MensagemPadrao*> janelasAbertas()
{
    QList<TF_MensagemPadrao*> abertas;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TF_MensagemPadrao*>(w); f && f->isVisible())
            abertas << f;
    return abertas;
}
} // namespace

// A label thread's failure on an unattended line: the thread goes on without anyone clicking, the
// message stays on screen beside the station, and a fault repeated on every box leaves one window.
TEST_F(MensagemPadraoTest, workerGoesOnAtOnceAndTheMessageStaysOpenOncePerText)
{
    UiService::setInstance(std::make_unique<WidgetUiService>());
    // Three calls with one text and one with another: four messages that must end as two windows.
    std::thread trabalhador([] {
        for (int caixa = 0; caixa < 3; ++caixa)
            ExibeMensagemPadrao(
                QStringLiteral("Problemas ao abrir conexão com a porta da impressora !"), 20, true);
        ExibeMensagemPadrao(QStringLiteral(" Layout inativo "), 12, false);
    });
    trabalhador.join(); // returns with nothing on screen yet: the worker did not wait

    // The windows are created on the main thread, which has to run its queued work for them to
    // appear. The deadline makes a missing window fail after ten seconds instead of hanging.
    ASSERT_TRUE(MainThread::runUntil([] { return janelasAbertas().size() == 2; },
        std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    // Runs whatever is still queued, so a surplus window for a repeated text would show up in the
    // list below.
    MainThread::runPending();
    QStringList textos;
    for (TF_MensagemPadrao* f : janelasAbertas()) {
        textos << f->lblMsg->text();
        EXPECT_FALSE(f->isModal());
    }
    // Top-level widgets come in no fixed order, so the texts are sorted before comparing.
    textos.sort();
    EXPECT_EQ(
        textos, (QStringList { "Layout inativo", "Problemas ao abrir conexão com a porta da impressora !" }));
    // One beep for three identical faults: the repeats stay silent, and the layout message asked
    // for no sound.
    EXPECT_EQ(sons->sounds(), QStringList { QStringLiteral("beep") });

    // Once closed, the same fault opens its window again.
    for (TF_MensagemPadrao* f : janelasAbertas())
        f->btnOk->click();
    // No event loop is running here to carry out deferred deletions, so they are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(janelasAbertas().isEmpty());
    // The same text as the trimmed one before, so a leftover entry for the closed window would
    // keep this one from opening.
    std::thread([] { ExibeMensagemPadrao(QStringLiteral("Layout inativo"), 12, false); }).join();
    ASSERT_TRUE(MainThread::runUntil([] { return janelasAbertas().size() == 1; },
        std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    janelasAbertas().first()->btnOk->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(MensagemPadraoTest, errorSoundPlaysTheConfiguredFileAndStaysQuietWhenNotAsked)
{
    UiService::setInstance(std::make_unique<WidgetUiService>());
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("Erro.wav"));
    // Opening for writing creates an empty file, which is enough because the recording service
    // just notes the path.
    QFile(wav).open(QIODevice::WriteOnly);
    Settings::instance().setValue(QStringLiteral("sound/error_file"), wav);
    {
        Janela janela;
        FechaComOk fecha(janela, sons);
        ExibeMensagemPadrao(QStringLiteral("com som"), 9, true);
        EXPECT_TRUE(janela.vista);
    }
    {
        // A fresh Janela, since the first one is already marked as seen and the filter would skip
        // the window, leaving the call blocked.
        Janela janela;
        FechaComOk fecha(janela, sons);
        ExibeMensagemPadrao(QStringLiteral("sem som"), 9, false);
        EXPECT_TRUE(janela.vista);
    }
    // A single entry for two messages: the first played the file and the second, called with
    // false, added nothing.
    EXPECT_EQ(sons->sounds(), QStringList { QStringLiteral("play ") + wav });
    // The settings outlive the test, and the temporary file is about to vanish.
    Settings::instance().remove(QStringLiteral("sound/error_file"));
}

TEST_F(MensagemPadraoTest, withoutWindowsTheMessageGoesToTheMessageService)
{
    auto ui = std::make_unique<RecordingUiService>();
    // The raw pointer is kept because the service itself moves into UiService on the next line.
    RecordingUiService* gravador = ui.get();
    UiService::setInstance(std::move(ui));
    ExibeMensagemPadrao(QStringLiteral("  Layout inativo  "), 20, true);
    ASSERT_EQ(gravador->messages().size(), 1);
    EXPECT_EQ(gravador->messages().first().text, QStringLiteral("Layout inativo"));
    EXPECT_EQ(gravador->messages().first().icon, MsgIcon::Error);
    // The sound does not depend on a window: it is made here too.
    EXPECT_EQ(sons->sounds(), QStringList { QStringLiteral("beep") });
}
