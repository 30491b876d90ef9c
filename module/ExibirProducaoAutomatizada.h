#pragma once

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <memory>

// The clocks the modal opening compares; tests replace them.
struct TRelogios {
    std::function<QDateTime()> servidor;
    std::function<QDateTime()> local;
    static TRelogios padrao(); // DataHoraServidor and the local clock
};

// True when the server's and the local date-time differ by 0.125 day (three hours) or less.
bool RelogiosConferem(const QDateTime& servidor, const QDateTime& local);

// Modal: refuses to open (warning to the operator) when the clocks disagree, otherwise shows the
// window modally; the window is destroyed before this returns. Not modal: shows the window and
// returns at once; the window destroys itself when closed. A null window only runs the check.
void ExibirProducaoAutomatizada(
    std::unique_ptr<QWidget> janela, bool modal, const TRelogios& relogios = TRelogios::padrao());
