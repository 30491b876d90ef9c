#pragma once

#include <QString>
#include <functional>

class QProgressBar;
class QStatusBar;
class QWidget;

// What a label run tells the window that asked for it. Each call comes from the label thread and any
// may be left empty; the label thread never touches a widget, so a window hands over calls that
// queue the update to its own thread (see naJanela).
struct TProgressoEtiqueta {
    std::function<void(const QString&)> status; // the status bar's text
    std::function<void(int feitas, int total)> progresso; // labels done of the run's total
    std::function<void(bool visivel)> confirmacaoPesagem; // the "weight confirmed" panel

    // Queued updates of the given widgets (any may be null) on the window thread; a widget gone by
    // the time its update runs is skipped.
    static TProgressoEtiqueta naJanela(QProgressBar* barra, QStatusBar* barraStatus, QWidget* painelConfirmacao);
};
