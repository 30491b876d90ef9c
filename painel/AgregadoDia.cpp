/*
 * Merges two partial weight totals: counts, sums and bands add up, while the limits widen to cover
 * both.
 */
#include "painel/AgregadoDia.h"

#include <algorithm>

namespace painel
{

void PesosProduto::somar(const PesosProduto& outro)
{
    // A part without boxes has limits of 0 by default, which must not become the minimum of real
    // ones.
    if (caixas == 0) {
        limiteMinimo = outro.limiteMinimo;
        limiteMaximo = outro.limiteMaximo;
    } else if (outro.caixas > 0) {
        limiteMinimo = std::min(limiteMinimo, outro.limiteMinimo);
        limiteMaximo = std::max(limiteMaximo, outro.limiteMaximo);
    }
    caixas += outro.caixas;
    somaLiquido += outro.somaLiquido;
    caixasPadrao += outro.caixasPadrao;
    somaNominal += outro.somaNominal;
    giveaway += outro.giveaway;
    for (auto it = outro.faixas.cbegin(); it != outro.faixas.cend(); ++it)
        faixas[it.key()] += it.value();
}

} // namespace painel
