#pragma once

#include "platform/db/Types.h"

#include <QAbstractTableModel>

// The rows of a search, with the selection marks of a multiple-selection search kept only here:
// nothing is written back to the database.
class TModeloPesquisa : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void carrega(const platform::db::ResultSet& resultado, int colunaSelecao, int colunaAtivo);
    const platform::db::ResultSet& resultado() const { return resultado_; }
    QString texto(int linha, int coluna) const; // std::out_of_range outside the rows and fields
    bool marcada(int linha) const;
    void marca(int linha, bool marcada);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    platform::db::ResultSet resultado_;
    int colunaSelecao_ = -1; // "SEL", shown as a check box with no caption
    int colunaAtivo_ = -1; // rows whose active flag is not 1 are drawn in red
};
