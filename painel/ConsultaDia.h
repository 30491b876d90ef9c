#pragma once

#include "painel/AgregadoDia.h"

#include <QDateTime>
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
    QDateTime criacao;
    QString preEtiqueta;
    QString numeroCaixa;
    QString codigoProduto;
    QString produto;
    QVariant pesoLiquido; // kg; null for a box that has no lot entry
    QString mensagem;
    bool aceita = false;
};

// The read-only statements of the plant view. Every one filters the production records by their
// creation time as a range, so the indexes on (line, time) and (time) carry them.
class ConsultaDia
{
public:
    explicit ConsultaDia(platform::db::Connection& conexao);

    // The server's clock, which stamps the records.
    QDateTime agora();
    QVector<Linha> linhas();
    QVector<Produto> produtos(const QList<qint64>& sequenciais);
    // The records created in [inicio, fim), added up.
    AgregadoDia agregar(const QDateTime& inicio, const QDateTime& fim);
    // A line's newest records in [inicio, fim), newest first.
    QVector<Registro> ultimos(qint64 linha, const QDateTime& inicio, const QDateTime& fim, int quantidade);

    // The message of an accepted box.
    static const QString mensagemAceita;

private:
    void agregarRegistros(AgregadoDia& dia, const QDateTime& inicio, const QDateTime& fim);
    void agregarPesos(AgregadoDia& dia, const QDateTime& inicio, const QDateTime& fim);

    platform::db::Connection& conexao_;
};

} // namespace painel
