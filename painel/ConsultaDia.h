#pragma once

#include "painel/AgregadoDia.h"
#include "painel/ResumoDia.h"
#include "platform/db/Types.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVector>

namespace platform::db
{
class Connection;
}

namespace painel
{

struct Linha {
    qint64 id = 0;
    QString descricao;
    QString fornecedor; // the conveyor's maker; empty for reader-and-scale lines
    bool ativa = true;
};

struct Produto {
    qint64 sequencial = 0;
    QString codigo;
    QString descricao;
};

// One production record as the page lists it.
struct Registro {
    qint64 id = 0;
    qint64 linha = 0;
    QDateTime criacao;
    QString preEtiqueta;
    QString numeroCaixa;
    QString codigoProduto;
    QString produto;
    QVariant pesoLiquido; // kg; null for a box that has no lot entry
    QString mensagem;
    bool aceita = false;
};

// The read-only statements of the plant view. A day's counts, slots and weights come from the
// summary the stations' triggers keep (kavro_pcp.resumo_producao_*); the records themselves are read
// only by their creation time as a range, so the indexes on (line, time) and (time) carry them.
class ConsultaDia
{
public:
    explicit ConsultaDia(platform::db::Connection& conexao);

    // The server's clock, which stamps the records.
    QDateTime agora();
    QVector<Linha> linhas();
    QVector<Produto> produtos(const QList<qint64>& sequenciais);
    // What the day's records add up to.
    AgregadoDia resumo(const QDate& dia);
    // The day's summary rows changed since a moment (all of them for a null one) into destino.
    void resumo(const QDate& dia, const QDateTime& desde, ResumoDia& destino);
    // Each line's newest records in [inicio, fim), newest first (a line without any may be missing).
    QHash<qint64, QVector<Registro>> ultimos(
        const QList<qint64>& linhas, const QDateTime& inicio, const QDateTime& fim, int quantidade);
    // Every line's records in [inicio, fim), newest first.
    QVector<Registro> periodo(const QDateTime& inicio, const QDateTime& fim);

    // The message of an accepted box.
    static const QString mensagemAceita;

private:
    void resumirCodigos(ResumoDia& destino, const platform::db::ParamValues& chave);
    void resumirFaixas(ResumoDia& destino, const QString& filtro, const platform::db::ParamValues& chave);
    void resumirPesos(ResumoDia& destino, const QString& filtro, const platform::db::ParamValues& chave);
    QHash<qint64, QVector<Registro>> ultimosJuntos(const QList<qint64>& linhas, platform::db::ParamValues parametros);
    QVector<Registro> registros(const QString& origem, const QString& filtro, const platform::db::ParamValues& parametros);

    platform::db::Connection& conexao_;
};

} // namespace painel
