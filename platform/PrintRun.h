#pragma once

#include "platform/StopToken.h"

#include <memory>

namespace platform
{

// What a print run and the one waiting for it share: a stop request the run honours before it hands
// anything to a printer, and whether what it handed may have printed or may still print. Copies
// share one state, so the waiting side keeps it after the run has gone.
class PrintRun
{
public:
    // What became of bytes handed to a printer.
    enum class Fate { NotPrinted, Printed, Unknown };

    PrintRun();

    // The waiting side: nothing is handed to a printer after this returns.
    void requestStop();
    bool stopRequested() const;
    StopToken stopToken() const;

    // The run, right before bytes go to a printer: false once a stop was requested (then nothing may
    // go). A true answer opens a hand-off that settle() closes with its fate.
    bool beginHandoff();
    void settle(Fate fate);

    // A hand-off still open, or one that printed or whose fate is unknown: the label may be out.
    bool mayHavePrinted() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace platform
