#pragma once

#include "data/OpcoesEstacao.h"

#include <QString>
#include <QStringList>

// The host program's command line.
struct TOpcoesHost {
    QString banco; // --db: a SQLite data folder or a postgresql:// URI
    QString configuracao; // --config: the settings file (empty: defaults)
    int idioma = 1; // --language: 1 Portuguese, 2 Spanish, 3 English
    std::optional<double> linha;
    QDate data;
    bool iniciar = false;
    bool headless = false;

    // Throws std::invalid_argument with a message for the operator.
    static TOpcoesHost analisar(const QStringList& argumentos);
    static QString uso();
    // Command-line choices override what the settings file says.
    TOpcoesEstacao opcoesEstacao(TOpcoesEstacao base) const;
};

// Whether "--headless" is among the raw arguments: decided before the application object exists.
bool pedeHeadless(int argc, char** argv);
