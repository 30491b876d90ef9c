#pragma once

#include <QDate>
#include <optional>

// What the host program asks of the station when it opens it (estacao --line, --date, --start,
// --headless). The host leaves them in the process's settings ("station/..." keys, so a settings
// file may give them too) and the station window reads them back.
struct TOpcoesEstacao {
    std::optional<double> linha; // production line id to select
    QDate data; // production date; invalid: the server's today
    bool iniciar = false; // press "Iniciar" at once
    bool headless = false; // no window: the station runs as a service and logs its records

    static TOpcoesEstacao lerConfiguracao();
    void gravarConfiguracao() const;
};
