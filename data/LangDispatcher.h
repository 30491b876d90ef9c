#pragma once

#include <QStringList>
#include <memory>

class QTranslator;

// The user-interface language of the module: 1 Portuguese (the texts as written), 2 Spanish,
// 3 English. Languages 2 and 3 install a Qt translation when one is deployed.
class TLangDispatcher
{
public:
    TLangDispatcher();
    ~TLangDispatcher();
    TLangDispatcher(const TLangDispatcher&) = delete;
    TLangDispatcher& operator=(const TLangDispatcher&) = delete;

    static QStringList languageNames();
    // Where translations are looked for: "<program folder>/translations", then the resources.
    static QStringList translationFolders();

    int activeLanguage() const { return active_; }
    // A number outside 1..3 selects 1.
    void setActiveLanguage(int number);

private:
    void installTranslator(int number);
    void removeTranslator();
    int active_ = 1;
    std::unique_ptr<QTranslator> translator_;
};

// The active language of the module's data module; 1 when there is none.
int IdiomaAtivo();
