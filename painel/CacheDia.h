#pragma once

#include "painel/ConsultaDia.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QSet>

namespace painel
{

// Keeps each line's newest records of a day, so a refresh reads only the records since a moment
// safely past (the server's clock less a margin that no box's transaction outlasts, and within
// which a box whose label failed is turned into its error record) instead of every line's newest
// records again. A record changed or deleted after that margin keeps showing as it was until the
// day is read anew.
class CacheDia
{
public:
    explicit CacheDia(ConsultaDia& consulta, int quantidade = 50, int margemSegundos = 120, int diasGuardados = 8);

    // The newest records (newest first) of each line asked for.
    QHash<qint64, QVector<Registro>> ultimos(const QDate& data, const QDateTime& agora, const QList<qint64>& linhas);

private:
    struct Entrada {
        QHash<qint64, QVector<Registro>> porLinha;
        QSet<qint64> lidas; // lines whose newest records were read
        QDateTime ate; // records created before are taken as final
    };
    Entrada& entrada(const QDate& data);
    void lerLinhas(Entrada& e, const QDate& data, const QList<qint64>& linhas);
    void lerRecentes(Entrada& e, const QDate& data, const QDateTime& seguro);

    ConsultaDia& consulta_;
    int quantidade_;
    int margemSegundos_;
    int diasGuardados_;
    QMap<QDate, Entrada> entradas_;
};

} // namespace painel
