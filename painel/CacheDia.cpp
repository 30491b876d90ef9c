#include "painel/CacheDia.h"

#include "painel/ConsultaDia.h"

#include <algorithm>

namespace painel
{

CacheDia::CacheDia(ConsultaDia& consulta, int margemSegundos, int diasGuardados)
    : consulta_(consulta)
    , margemSegundos_(margemSegundos)
    , diasGuardados_(std::max(1, diasGuardados))
{
}

CacheDia::Entrada& CacheDia::entrada(const QDate& data)
{
    auto it = entradas_.find(data);
    if (it != entradas_.end())
        return *it;
    // The day furthest from the one asked for goes first.
    while (entradas_.size() >= diasGuardados_) {
        auto longe = std::max_element(entradas_.keyBegin(), entradas_.keyEnd(),
            [&](const QDate& a, const QDate& b) { return qAbs(a.daysTo(data)) < qAbs(b.daysTo(data)); });
        entradas_.remove(*longe);
    }
    Entrada nova;
    nova.ate = data.startOfDay();
    return *entradas_.insert(data, nova);
}

AgregadoDia CacheDia::dia(const QDate& data, const QDateTime& agora)
{
    const QDateTime inicio = data.startOfDay();
    const QDateTime fim = data.addDays(1).startOfDay();
    Entrada& e = entrada(data);
    const QDateTime seguro = std::clamp(agora.addSecs(-margemSegundos_), inicio, fim);
    if (seguro > e.ate) {
        e.fechado.somar(consulta_.agregar(e.ate, seguro));
        e.ate = seguro;
    }
    AgregadoDia resultado = e.fechado;
    if (e.ate < fim)
        resultado.somar(consulta_.agregar(e.ate, fim));
    return resultado;
}

} // namespace painel
