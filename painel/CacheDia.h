#pragma once

#include "painel/ConsultaDia.h"
#include "painel/ResumoDia.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QSet>

namespace painel
{

// Keeps a day's summary rows and each line's newest records, so a refresh reads only what changed
// since a moment safely past (the server's clock less a margin that no box's transaction outlasts,
// and within which a box whose label failed is turned into its error record): the summary rows
// changed since, and the records created since. The summary is always whole; a record changed or
// deleted after the margin keeps showing as it was among the newest until the day is read anew.
class CacheDia
{
public:
    explicit CacheDia(ConsultaDia& consulta, int quantidade = 50, int margemSegundos = 120, int diasGuardados = 8);

    // What the day's records add up to.
    AgregadoDia agregado(const QDate& data, const QDateTime& agora);
    // The newest records (newest first) of each line asked for.
    QHash<qint64, QVector<Registro>> ultimos(const QDate& data, const QDateTime& agora, const QList<qint64>& linhas);

private:
    struct Entrada {
        ResumoDia resumo;
        QDateTime resumoAte; // summary rows changed before were read
        QHash<qint64, QVector<Registro>> porLinha;
        QSet<qint64> lidas; // lines whose newest records were read
        QDateTime ate; // records created before are taken as final
    };
    Entrada& entrada(const QDate& data);
    QDateTime seguro(const QDate& data, const QDateTime& agora) const;
    void lerLinhas(Entrada& e, const QDate& data, const QList<qint64>& linhas);
    void lerRecentes(Entrada& e, const QDate& data, const QDateTime& seguro);

    ConsultaDia& consulta_;
    int quantidade_;
    int margemSegundos_;
    int diasGuardados_;
    QMap<QDate, Entrada> entradas_;
};

} // namespace painel
