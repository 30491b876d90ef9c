#include "painel/AgregadoDia.h"

#include <algorithm>

namespace painel
{

namespace
{
template <typename K, typename V, typename F> void somarMapas(QMap<K, V>& destino, const QMap<K, V>& origem, F somar)
{
    for (auto it = origem.cbegin(); it != origem.cend(); ++it) {
        auto alvo = destino.find(it.key());
        if (alvo == destino.end())
            destino.insert(it.key(), it.value());
        else
            somar(*alvo, it.value());
    }
}
} // namespace

void PesosProduto::somar(const PesosProduto& outro)
{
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
    somarMapas(faixas, outro.faixas, [](int& a, int b) { a += b; });
}

void AgregadoLinha::somar(const AgregadoLinha& outro)
{
    aceitas += outro.aceitas;
    rejeitadas += outro.rejeitadas;
    somarMapas(porErro, outro.porErro, [](int& a, int b) { a += b; });
    if (!ultimaCaixa.isValid() || (outro.ultimaCaixa.isValid() && outro.ultimaCaixa > ultimaCaixa))
        ultimaCaixa = outro.ultimaCaixa;
    somarMapas(porFaixa, outro.porFaixa, [](QPair<int, int>& a, const QPair<int, int>& b) {
        a.first += b.first;
        a.second += b.second;
    });
    somarMapas(produtos, outro.produtos, [](PesosProduto& a, const PesosProduto& b) { a.somar(b); });
}

void AgregadoDia::somar(const AgregadoDia& outro)
{
    somarMapas(linhas, outro.linhas, [](AgregadoLinha& a, const AgregadoLinha& b) { a.somar(b); });
}

} // namespace painel
