/*
 * Switches the program's language by swapping a single Qt translator. Each change removes the old
 * translator, tries to load the new one from the translation folders in order, and then delivers
 * the pending language events so that open windows redraw their texts. The object owns the
 * translator; the application only refers to it.
 */
#include "data/LangDispatcher.h"

#include "data/U_Datamodule_Library.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QThread>
#include <QTranslator>

namespace
{
Q_LOGGING_CATEGORY(lcLang, "kavro.lang")

const char* const kSuffixes[] = { "", "es", "en" };
} // namespace

TLangDispatcher::TLangDispatcher() = default;

TLangDispatcher::~TLangDispatcher()
{
    removeTranslator();
}

QStringList TLangDispatcher::languageNames()
{
    return { QStringLiteral("Portuguese"), QStringLiteral("Spanish"), QStringLiteral("English") };
}

QStringList TLangDispatcher::translationFolders()
{
    QStringList folders;
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
    folders << QStringLiteral(":/translations");
    return folders;
}

void TLangDispatcher::setActiveLanguage(int number)
{
    if (number < 1 || number > 3)
        number = 1;
    // Stays at the chosen number even when no translation file is found for it.
    active_ = number;
    // Needed for Portuguese too, which installs nothing and would otherwise leave the previous
    // translation in force.
    removeTranslator();
    installTranslator(number);
    // Windows already open show the new language when this returns, not at the next event loop.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

void TLangDispatcher::installTranslator(int number)
{
    if (number == 1 || !QCoreApplication::instance())
        return;
    auto translator = std::make_unique<QTranslator>();
    // Language 2 gives "producaoautomatizada_es"; the first folder where it loads wins.
    const QString file = QStringLiteral("producaoautomatizada_") + QLatin1String(kSuffixes[number - 1]);
    for (const QString& folder : translationFolders()) {
        if (translator->load(file, folder)) {
            QCoreApplication::installTranslator(translator.get());
            translator_ = std::move(translator);
            qCInfo(lcLang) << "translation" << file << "from" << folder;
            return;
        }
    }
    qCInfo(lcLang) << "no translation" << file << "deployed; texts stay as written";
}

void TLangDispatcher::removeTranslator()
{
    // Once the application object is gone there is nothing to unregister from, and the translator
    // is just freed.
    if (translator_ && QCoreApplication::instance())
        QCoreApplication::removeTranslator(translator_.get());
    translator_.reset();
}

int IdiomaAtivo()
{
    return DataModule_Library ? DataModule_Library->siLangDispatcher_Main.activeLanguage() : 1;
}
