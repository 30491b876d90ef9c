/*
 * Holds a text copy of the query's rows, so views read the copy and do not move the query's
 * cursor. The copy changes only in recarregar(), which must be called again to show new data.
 */
#include "dialogs/TModeloConsulta.h"

#include "platform/db/Query.h"

TModeloConsulta::TModeloConsulta(QList<Coluna> colunas, QObject* parent)
    : QAbstractTableModel(parent)
    , colunas_(std::move(colunas))
{
}

void TModeloConsulta::recarregar(platform::db::Query& query)
{
    beginResetModel();
    linhas_.clear();
    // Read before the loop, which moves the query to its end.
    const int atual = query.recNo();
    for (query.first(); !query.eof(); query.next()) {
        QStringList linha;
        for (const Coluna& coluna : colunas_)
            linha << query.fieldByName(coluna.campo).asString();
        linhas_ << linha;
    }
    // Goes back by counting from the first row: a former record number of 3 takes two steps, while
    // 0 or 1 takes none.
    query.first();
    for (int i = 1; i < atual; ++i)
        query.next();
    endResetModel();
}

void TModeloConsulta::setTitulos(const QStringList& titulos)
{
    // Surplus titles are ignored, and columns without a new title keep the old one.
    for (qsizetype i = 0; i < titulos.size() && i < colunas_.size(); ++i)
        colunas_[i].titulo = titulos.at(i);
    if (!colunas_.isEmpty())
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, static_cast<int>(colunas_.size()) - 1);
}

int TModeloConsulta::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so any valid parent gives 0.
    return parent.isValid() ? 0 : static_cast<int>(linhas_.size());
}

int TModeloConsulta::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(colunas_.size());
}

QVariant TModeloConsulta::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return linhas_.at(index.row()).at(index.column());
}

QVariant TModeloConsulta::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < colunas_.size())
        return colunas_.at(section).titulo;
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return QAbstractTableModel::headerData(section, orientation, role);
}
