#pragma once

#include <QString>

// What the error label of a rejected box takes from the station and its line. The window's part is
// taken on the main thread when the reading thread is built; the layout comes from the line row the
// reading thread itself holds. No widget or window dataset is read while the label is prepared.
struct TDadosEtiquetaErro {
    QString portaImpressora; // the station's first printer port, trimmed
    QString nomeTerminal; // the station name the window shows
    double idLayout = 0; // the line's error-label layout

    // Prints the error label of a rejected box and waits, bounded, for its end; runs in the reading
    // thread and reads nothing but these data (and the session's company).
    bool ImpressaoErro(qint32 qtd, const QString& NumeroCaixa, double idioma) const;
};
