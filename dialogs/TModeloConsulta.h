#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QVariant>

namespace platform::db
{
class Query;
}

// A grid's copy of a query's rows, through a fixed list of columns (field and heading).
class TModeloConsulta : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Coluna {
        QString campo;
        QString titulo;
    };

    explicit TModeloConsulta(QList<Coluna> colunas, QObject* parent = nullptr);

    void recarregar(platform::db::Query& query); // keeps the query's current row
    void setTitulos(const QStringList& titulos); // in column order, e.g. after a language change

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<Coluna> colunas_;
    QList<QStringList> linhas_;
};
