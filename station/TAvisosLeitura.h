#pragma once

#include <QString>
#include <functional>

class TThreadLeitura;

// How the reading thread ended: by an error (a failed set-up or one that escaped its loop) or not,
// and whether the window may start it again by itself.
struct TFimLeitura {
    bool erro = false;
    bool reiniciavel = true;
};

// What the reading thread reports to its window. Every call may come from any thread; the window's
// calls take the update to its own thread. Any may be left empty.
struct TAvisosLeitura {
    std::function<void(const QString&)> monitora; // a diagnostic line
    std::function<void(const QString&)> progresso; // the station's state text
    std::function<void()> novosRegistros; // a box was recorded: the grid takes its records
    std::function<void()> registroDaLinha; // a record without a box (a lost link): the grid is re-read
    // A box kept whose label the printer did not confirm: shown until the operator has checked it.
    std::function<void(const QString&)> etiquetaIncerta;
    // The thread gives up on a failure it cannot ride out; the station stops and says why.
    std::function<void(const QString&)> falhaFatal;
    // The thread has ended (main thread, once, right before the thread releases itself).
    std::function<void(TThreadLeitura*, TFimLeitura)> terminou;
};
