#include "platform/WidgetUiService.h"

#include "platform/Log.h"
#include "platform/MainThread.h"

#include <QApplication>
#include <QMessageBox>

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
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

MsgResult WidgetUiService::showMessage(
    const QString& text, const QString& caption, MsgIcon icon, MsgButtons buttons)
{
    if (!QCoreApplication::instance())
        return defaultAnswer(buttons);
    // Through the main thread's call queue, so that a bounded join at shutdown still gets it shown.
    MsgResult result = defaultAnswer(buttons);
    MainThread::synchronize([&] { result = showOnMainThread(text, caption, icon, buttons); });
    return result;
}

MsgResult WidgetUiService::showOnMainThread(
    const QString& text, const QString& caption, MsgIcon icon, MsgButtons buttons)
{
    const QString shown = withNewLines(text);
    QMessageBox box(toIcon(icon), caption.isEmpty() ? QApplication::applicationName() : caption, shown,
        toButtons(buttons), QApplication::activeWindow());
    // Plain text: a received code or database text holding '<' must show as it is, not as markup.
    box.setTextFormat(Qt::PlainText);
    qCInfo(lcUi).noquote() << "message:" << shown;
    return fromButton(box.exec(), buttons);
}

} // namespace platform
