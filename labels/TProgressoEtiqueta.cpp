/*
 * Builds callbacks through which a label run reports status text, progress and the weighing
 * confirmation to window widgets. Each call is queued to the main thread, and a callback whose
 * widget is null is not set.
 */
#include "labels/TProgressoEtiqueta.h"

#include "platform/MainThread.h"

#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QWidget>

namespace
{
// The update runs on the window thread, and only while the widget lives.
template <class W, class Passo> auto naJanelaDe(W* widget, Passo passo)
{
    // Values are copied into the queued step, which may run after the caller has returned.
    return [alvo = QPointer<W>(widget), passo](auto... valores) {
        platform::MainThread::queue([alvo, passo, valores...] {
            if (alvo)
                passo(*alvo, valores...);
        });
    };
}
} // namespace

TProgressoEtiqueta TProgressoEtiqueta::naJanela(
    QProgressBar* barra, QStatusBar* barraStatus, QWidget* painelConfirmacao)
{
    TProgressoEtiqueta p;
    if (barraStatus)
        p.status = naJanelaDe(barraStatus, [](QStatusBar& s, const QString& texto) { s.showMessage(texto); });
    if (barra)
        p.progresso = naJanelaDe(barra, [](QProgressBar& b, int feitas, int total) {
            // The maximum goes first, since QProgressBar ignores a value outside its range.
            b.setMaximum(total);
            b.setValue(feitas);
        });
    if (painelConfirmacao)
        p.confirmacaoPesagem = naJanelaDe(painelConfirmacao, [](QWidget& w, bool visivel) {
            w.setVisible(visivel);
            if (visivel)
                w.repaint();
        });
    return p;
}
