#include "platform/QtSoundService.h"

#include "platform/Log.h"
#include "platform/MainThread.h"

#include <QApplication>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace platform
{

void QtSoundService::play(const QString& file)
{
    if (!QFileInfo(file).isFile()) {
        beep();
        return;
    }
    MainThread::queue([file] {
        // One effect per sound, freed when it stops; a device error only leaves a log line.
        auto* effect = new QSoundEffect(QCoreApplication::instance());
        QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
            if (!effect->isPlaying() && effect->status() != QSoundEffect::Loading)
                effect->deleteLater();
        });
        QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect, file] {
            if (effect->status() == QSoundEffect::Error) {
                qCWarning(lcSound).noquote() << "cannot play" << file;
                effect->deleteLater();
            } else if (effect->status() == QSoundEffect::Ready) {
                effect->play();
            }
        });
        effect->setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    });
}

void QtSoundService::beep()
{
    MainThread::queue([] { QApplication::beep(); });
}

} // namespace platform
