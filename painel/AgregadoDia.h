#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVector>

namespace painel
{

// Net weights of one product's accepted boxes on one line.
struct PesosProduto {
    int caixas = 0;
    double somaLiquido = 0; // kg, the measured net weight
    // Standard-weight boxes: recorded at the nominal weight, the measured net kept apart.
    int caixasPadrao = 0;
    double somaNominal = 0; // kg, nominal weight of those boxes
    double giveaway = 0; // kg, measured net above nominal, summed over those boxes
    double limiteMinimo = 0; // kg, the lowest limit any of the boxes had
    double limiteMaximo = 0; // kg, the highest
    QMap<int, int> faixas; // 50 g band (net weight in kg × 20, rounded down) -> boxes

    // Adds the boxes of another part of the same product's weights (another band or item).
    void somar(const PesosProduto& outro);
};

struct AgregadoLinha {
    int aceitas = 0;
    int rejeitadas = 0;
    QMap<QString, int> porErro; // "ERROR_nnnn" (or "OUTRO") -> records
    QDateTime ultimaCaixa; // the newest record, accepted or not
    QMap<int, QPair<int, int>> porFaixa; // 5-minute slot of the day (0..287) -> (accepted, rejected)
    QMap<qint64, PesosProduto> produtos; // sequencial_produto -> weights
};

// What a day's production records add up to, per line.
struct AgregadoDia {
    QMap<qint64, AgregadoLinha> linhas; // id_linha_producao -> aggregate
};

} // namespace painel
