/*
 * Answers requests for a day's totals and newest records from memory, asking the database for what
 * may have changed. Each day has an entry with two separate moments, one for the summary and one
 * for the records, and each refresh reads from its moment on and then moves it forward. No lock is
 * taken here, so calls must not overlap.
 */
#include "painel/CacheDia.h"

#include <algorithm>

namespace painel
{

namespace
{
// The id settles ties between records created at the same instant, which keeps the order the same
// on each refresh.
bool maisNovo(const Registro& a, const Registro& b)
{
    return a.criacao != b.criacao ? a.criacao > b.criacao : a.id > b.id;
}
} // namespace

// At least one day is kept: with 0, entrada() would look for a day to evict in an empty map. The
// query object is held by reference and must outlive the cache.
CacheDia::CacheDia(ConsultaDia& consulta, int quantidade, int margemSegundos, int diasGuardados)
    : consulta_(consulta)
    , quantidade_(quantidade)
    , margemSegundos_(margemSegundos)
    , diasGuardados_(std::max(1, diasGuardados))
{
}

// The reference holds until a call for another day, which may evict this entry.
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
    return *entradas_.insert(data, Entrada {});
}

QDateTime CacheDia::seguro(const QDate& data, const QDateTime& agora) const
{
    // With a margin of 120 s, 10:00:00 gives 09:58:00. A past day gives its end, and a time just
    // after midnight is held at the day's start.
    return std::clamp(agora.addSecs(-margemSegundos_), data.startOfDay(), data.addDays(1).startOfDay());
}

AgregadoDia CacheDia::agregado(const QDate& data, const QDateTime& agora)
{
    Entrada& e = entrada(data);
    consulta_.resumo(data, e.resumoAte, e.resumo);
    // The rows' stamps are the server's clock whatever their day: a past day's rows changed today
    // are read again once, not on every request.
    e.resumoAte = std::max(e.resumoAte, agora.addSecs(-margemSegundos_));
    return e.resumo.agregado();
}

QHash<qint64, QVector<Registro>> CacheDia::ultimos(
    const QDate& data, const QDateTime& agora, const QList<qint64>& linhas)
{
    Entrada& e = entrada(data);
    if (!e.ate.isValid())
        e.ate = seguro(data, agora);
    lerLinhas(e, data, linhas);
    lerRecentes(e, data, seguro(data, agora));
    QHash<qint64, QVector<Registro>> resultado;
    for (qint64 linha : linhas)
        resultado.insert(linha, e.porLinha.value(linha));
    return resultado;
}

void CacheDia::lerLinhas(Entrada& e, const QDate& data, const QList<qint64>& linhas)
{
    QList<qint64> novas;
    for (qint64 linha : linhas)
        if (!e.lidas.contains(linha))
            novas.append(linha);
    if (novas.isEmpty())
        return;
    const auto lidos = consulta_.ultimos(novas, data.startOfDay(), data.addDays(1).startOfDay(), quantidade_);
    for (qint64 linha : std::as_const(novas)) {
        e.porLinha.insert(linha, lidos.value(linha));
        // Lines without records are marked too, so they are not queried again.
        e.lidas.insert(linha);
    }
}

// The records since the moment taken as final replace what was kept of that stretch: new boxes,
// and boxes changed meanwhile.
void CacheDia::lerRecentes(Entrada& e, const QDate& data, const QDateTime& seguro)
{
    const QDateTime fim = data.addDays(1).startOfDay();
    if (e.ate >= fim)
        return;
    QHash<qint64, QVector<Registro>> recentes;
    for (const Registro& r : consulta_.periodo(e.ate, fim))
        recentes[r.linha].append(r);
    // Every kept line is updated, not just those asked for, because they share e.ate: once it
    // moves, a skipped line would miss records.
    for (auto it = e.porLinha.begin(); it != e.porLinha.end(); ++it) {
        QVector<Registro>& lista = it.value();
        lista.erase(std::remove_if(lista.begin(), lista.end(), [&](const Registro& r) { return r.criacao >= e.ate; }),
            lista.end());
        lista += recentes.value(it.key());
        std::sort(lista.begin(), lista.end(), maisNovo);
        if (lista.size() > quantidade_)
            lista.resize(quantidade_);
    }
    // Moved after the query, so a failed read is repeated from the same moment, and never
    // backwards.
    e.ate = std::max(e.ate, seguro);
}

} // namespace painel
