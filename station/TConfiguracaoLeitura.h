#pragma once

#include "platform/Guarded.h"
#include "station/TDadosEtiquetaErro.h"
#include "station/TProcessamentoCaixa.h"

#include <QString>
#include <memory>
#include <optional>

class QObject;

// The controller a "TODAS" selection reaches: the first of the user's lines of that kind.
struct TControladorLinha {
    QString host;
    quint16 porta = 0;
};

// What the reading thread needs of the station, taken by the window when it builds the thread: the
// thread reads none of the window's datasets or widgets afterwards. The line selection is locked
// while the station runs, so nothing here goes stale during a run.
struct TConfiguracaoLeitura {
    double idLinha = 0; // the selected line's id
    bool todasLinhas = false; // the "TODAS" row: every line of the user
    QString fornecedorEsteira; // the selected line's conveyor supplier (empty: reader and scale)
    qint32 imprimeEtiquetaErro = 0; // the selected line's error-label flag
    qint32 codigoSIF = 0; // the company's, as the station read it
    TDadosEtiquetaErro etiquetaErro; // the station's part of every error label
    // The selected line's process, company, terminal name and printer port, for the box work.
    TProcessamentoCaixa::Janela estacao;
    // With "TODAS": the controller of the first of the user's Aplipack and Torfresma lines.
    std::optional<TControladorLinha> todasAplipack;
    std::optional<TControladorLinha> todasTorfresma;
    // Main thread's parent of the reader's and scale's port objects.
    QObject* donoPortas = nullptr;
    // The last controller text taken; it outlives each thread, so a controller that repeats itself
    // is not taken again after a restart. Only the reading thread writes it.
    std::shared_ptr<platform::Guarded<QString>> controleValor
        = std::make_shared<platform::Guarded<QString>>();
};
