#pragma once

#include "painel/AgregadoDia.h"

#include <QDate>
#include <QMap>

namespace painel
{

class ConsultaDia;

// Keeps what a day's records added up to until a moment safely past (the server's clock less a
// margin that no box's transaction outlasts), so a refresh reads only the records since then.
// Production records are only ever inserted, stamped with the server's clock at insert time.
class CacheDia
{
public:
    explicit CacheDia(ConsultaDia& consulta, int margemSegundos = 120, int diasGuardados = 8);

    AgregadoDia dia(const QDate& data, const QDateTime& agora);

private:
    struct Entrada {
        AgregadoDia fechado;
        QDateTime ate; // fechado covers [start of the day, ate)
    };
    Entrada& entrada(const QDate& data);

    ConsultaDia& consulta_;
    int margemSegundos_;
    int diasGuardados_;
    QMap<QDate, Entrada> entradas_;
};

} // namespace painel
