/*
 * Scope guard over the shared Format instance: construction saves the current separator and sets a
 * new one, and destruction restores the saved one, so nested guards must end in reverse order.
 */
#pragma once

#include "platform/Format.h"

// Sets the process's decimal separator for one scope.
class SeparadorDecimal
{
public:
    explicit SeparadorDecimal(QChar c)
        : antes_(platform::Format::instance().decimalSeparator())
    {
        platform::Format::instance().setDecimalSeparator(c);
    }
    ~SeparadorDecimal() { platform::Format::instance().setDecimalSeparator(antes_); }
    // A copy would restore the separator a second time, possibly over a newer setting.
    SeparadorDecimal(const SeparadorDecimal&) = delete;
    SeparadorDecimal& operator=(const SeparadorDecimal&) = delete;

private:
    QChar antes_;
};
