/*
 * Holds the day's rows in three hashes and folds them into an AgregadoDia on request. Codes, slots
 * and weights are joined there by line id, a line appearing with its first row whose count is not
 * zero.
 */
#include "painel/ResumoDia.h"

#include <algorithm>

namespace painel
{

void ResumoDia::trocarCodigos(QHash<QPair<qint64, QString>, int> codigos)
{
    codigos_ = std::move(codigos);
}

// Inserting under an equal key replaces the old row, so reading a row again does not count it
// twice.
void ResumoDia::guardarFaixa(qint64 linha, int faixa, const Faixa& valores)
{
    faixas_.insert({ linha, faixa }, valores);
}

void ResumoDia::guardarPeso(const ChavePeso& chave, const PesosProduto& pesos)
{
    pesos_.insert(chave, pesos);
}

// Rows whose counts went back to zero stay in the summary and are left out here.
AgregadoDia ResumoDia::agregado() const
{
    AgregadoDia dia;
    for (auto it = codigos_.cbegin(); it != codigos_.cend(); ++it) {
        if (it.value() == 0)
            continue;
        AgregadoLinha& linha = dia.linhas[it.key().first];
        if (it.key().second.isEmpty()) {
            linha.aceitas += it.value();
        } else {
            linha.rejeitadas += it.value();
            linha.porErro[it.key().second] += it.value();
        }
    }
    QHash<qint64, QString> ultimas;
    for (auto it = faixas_.cbegin(); it != faixas_.cend(); ++it) {
        const Faixa& f = it.value();
        if (f.aceitas == 0 && f.rejeitadas == 0)
            continue;
        dia.linhas[it.key().first].porFaixa.insert(it.key().second, { f.aceitas, f.rejeitadas });
        QString& ultima = ultimas[it.key().first];
        // ISO texts of one width sort as times do, and the empty start sorts before them.
        ultima = std::max(ultima, f.ultima);
    }
    // Only the first 19 characters, down to the seconds, are parsed.
    for (auto it = ultimas.cbegin(); it != ultimas.cend(); ++it)
        dia.linhas[it.key()].ultimaCaixa = QDateTime::fromString(it.value().left(19), Qt::ISODate);
    for (auto it = pesos_.cbegin(); it != pesos_.cend(); ++it)
        if (it.value().caixas != 0)
            dia.linhas[it.key().linha].produtos[it.key().produto].somar(it.value());
    return dia;
}

} // namespace painel
