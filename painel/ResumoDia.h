#pragma once

#include "painel/AgregadoDia.h"

#include <QDateTime>
#include <QHash>
#include <QString>

namespace painel
{

// A day's summary rows as last read. Rows read again replace theirs, so after the first read only
// the rows changed since (the summary's alterado) need reading.
class ResumoDia
{
public:
    struct Faixa {
        int aceitas = 0;
        int rejeitadas = 0;
        QString ultima; // "yyyy-MM-ddTHH:mm:ss": compared as text, turned into a time once a line
    };
    // A weight row's primary key.
    struct ChavePeso {
        qint64 linha = 0;
        qint64 produto = 0;
        int faixa = 0;
        int padrao = 0;
        double nominal = 0;
        qint64 item = 0;
        bool operator==(const ChavePeso&) const = default;
    };

    // Every line's records per code ("" accepted, "ERROR_nnnn" or "OUTRO"); always read whole (a
    // few rows a line).
    void trocarCodigos(QHash<QPair<qint64, QString>, int> codigos);
    void guardarFaixa(qint64 linha, int faixa, const Faixa& valores);
    void guardarPeso(const ChavePeso& chave, const PesosProduto& pesos);

    AgregadoDia agregado() const;

private:
    QHash<QPair<qint64, QString>, int> codigos_;
    QHash<QPair<qint64, int>, Faixa> faixas_;
    QHash<ChavePeso, PesosProduto> pesos_; // one band each
};

inline size_t qHash(const ResumoDia::ChavePeso& c, size_t seed = 0)
{
    return qHashMulti(seed, c.linha, c.produto, c.faixa, c.padrao, c.nominal, c.item);
}

} // namespace painel
