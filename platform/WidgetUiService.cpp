/*
 * Turns a message into a QMessageBox on the main thread and the clicked button back into a
 * MsgResult. showMessage has two paths: a worker's Ok-only message is queued as a non-modal notice
 * and answered at once, while other messages block the caller until the modal box is closed. Open
 * notices are kept in a table by key that has no lock, which is why showNotice belongs on the main
 * thread.
 */
#include "platform/WidgetUiService.h"

#include "platform/Log.h"
#include "platform/MainThread.h"

#include <QApplication>
#include <QHash>
#include <QMessageBox>
#include <QPointer>

namespace platform
{

namespace
{

QMessageBox::Icon toIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons toButtons(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MsgButtons::Ok:
        break;
    }
    return QMessageBox::Ok;
}

// The button set matters just for a box closed without a click: YesNo has no Cancel to report, so
// it gives No.
MsgResult fromButton(int button, MsgButtons buttons)
{
    switch (button) {
    case QMessageBox::Ok:
        return MsgResult::Ok;
    case QMessageBox::Yes:
        return MsgResult::Yes;
    case QMessageBox::No:
        return MsgResult::No;
    case QMessageBox::Cancel:
        return MsgResult::Cancel;
    default:
        // Closed without a button: the same as Escape.
        return buttons == MsgButtons::Ok   ? MsgResult::Ok
            : buttons == MsgButtons::YesNo ? MsgResult::No
                                           : MsgResult::Cancel;
    }
}

// The station's texts break lines with CR, which a message box would not show as a break.
QString withNewLines(QString text)
{
    // Pairs go first: replacing single CRs first would turn one "\r\n" into two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QMessageBox* newBox(const QString& text, const QString& caption, MsgIcon icon, MsgButtons buttons)
{
    auto* box = new QMessageBox(toIcon(icon), caption.isEmpty() ? QApplication::applicationName() : caption,
        text, toButtons(buttons), QApplication::activeWindow());
    // Plain text: a received code or database text holding '<' must show as it is, not as markup.
    box->setTextFormat(Qt::PlainText);
    return box;
}

} // namespace

MsgResult WidgetUiService::showMessage(
    const QString& text, const QString& caption, MsgIcon icon, MsgButtons buttons)
{
    // No widget can exist without an application object, so the caller gets the default answer,
    // Yes for YesNo for example.
    if (!QCoreApplication::instance())
        return defaultAnswer(buttons);
    if (buttons == MsgButtons::Ok && !MainThread::isCurrent()) {
        const QString shown = withNewLines(text);
        qCWarning(lcUi).noquote() << "message:" << shown;
        // Captured by value, since the worker has gone on and its strings may be gone when this
        // runs.
        MainThread::queue([shown, caption, icon] {
            showNotice(caption + QLatin1Char('\n') + shown, [&] {
                QMessageBox* box = newBox(shown, caption, icon, MsgButtons::Ok);
                box->setWindowModality(Qt::NonModal);
                return box;
            });
        });
        return MsgResult::Ok;
    }
    // Through the main thread's call queue, so that a bounded join at shutdown still gets it shown.
    MsgResult result = defaultAnswer(buttons);
    // Capturing by reference works because synchronize blocks until the call has run.
    MainThread::synchronize([&] { result = showOnMainThread(text, caption, icon, buttons); });
    return result;
}

void WidgetUiService::showNotice(const QString& key, const std::function<QWidget*()>& make)
{
    static QHash<QString, QPointer<QWidget>> open;
    QPointer<QWidget>& current = open[key];
    // A closed window can still await its deletion, so a non-null pointer is not enough: a hidden
    // one is replaced by a new window.
    if (current && current->isVisible()) {
        current->raise();
        return;
    }
    current = make();
    current->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(current, &QObject::destroyed, [key] {
        // A window closed and replaced under the same key leaves the newer entry.
        const auto it = open.find(key);
        // QPointer is cleared before destroyed is emitted, so the entry is null here unless a
        // newer window has taken it.
        if (it != open.end() && it->isNull())
            open.erase(it);
    });
    current->show();
}

MsgResult WidgetUiService::showOnMainThread(
    const QString& text, const QString& caption, MsgIcon icon, MsgButtons buttons)
{
    const QString shown = withNewLines(text);
    std::unique_ptr<QMessageBox> box(newBox(shown, caption, icon, buttons));
    // Logged before exec(), which blocks until the box is closed, so an unanswered message is
    // already in the log.
    qCInfo(lcUi).noquote() << "message:" << shown;
    return fromButton(box->exec(), buttons);
}

} // namespace platform
