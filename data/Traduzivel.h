#pragma once

#include <QEvent>

// A window whose texts follow the module's language: retranslateUi sets every text. The window's
// constructor calls it, and so does each language change (the module's windows are built before
// DBSync picks the language).
template <class Base> class Traduzivel : public Base
{
public:
    using Base::Base;

protected:
    virtual void retranslateUi() = 0;

    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange)
            retranslateUi();
        Base::changeEvent(event);
    }
};
