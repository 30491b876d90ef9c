#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QVector>

namespace platform::db
{
class Query;
}

// The station grid over MainTable: the eleven columns of the day's automatic production records,
// read-only, each row coloured by the error code of its message.
class TModeloMainTable : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TModeloMainTable(QObject* parent = nullptr);

    // Takes a copy of the query's rows, newest first (the grid keeps showing them until the next
    // reload).
    void recarregar(platform::db::Query& query);
    // Puts in, each at its place, the query's rows (newest first, as MainTable) that the grid does
    // not show yet, and refreshes those it shows; returns the ids put in, oldest first. Costs what
    // the query holds, not what the grid holds.
    QList<double> acrescentar(platform::db::Query& query);
    double idLinha(int row) const; // the record's id_producao_automatica
    void setCores(const QColor& erroGeral, const QColor& caixaUtilizada);
    void retraduzir(); // the column titles follow the module's language

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The background of a row with this message: invalid for the default colours.
    QColor corMensagem(const QVariant& mensagem) const;
    static QString formataPeso(double peso); // ",0.000;-,0.000"

private:
    struct Linha {
        double id = 0;
        QVector<QVariant> valores;
    };
    static Linha lerLinha(const platform::db::Query& query);
    const Linha& linha(int row) const;
    void atualizar(int row, QVector<QVariant>& valores, const QVector<QVariant>& lidos);
    // Oldest first: a new record is appended, and the grid's top row is the last one.
    QVector<Linha> linhas_;
    QColor erroGeral_;
    QColor caixaUtilizada_;
};
