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

    // Takes a copy of the query's rows (the grid keeps showing them until the next reload).
    void recarregar(platform::db::Query& query);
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
    QVector<QVector<QVariant>> linhas_;
    QColor erroGeral_;
    QColor caixaUtilizada_;
};
