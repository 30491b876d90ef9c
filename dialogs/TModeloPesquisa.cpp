/*
 * Serves a search result to a grid from the model's own copy. carrega() replaces the rows and says
 * which columns hold the selection mark and the active flag. The mark is a number in the row
 * itself, so marks set by the user or through marca() are also seen in resultado(), and the next
 * carrega() replaces them.
 */
#include "dialogs/TModeloPesquisa.h"

#include "platform/db/Query.h"

#include <QColor>
#include <stdexcept>

void TModeloPesquisa::carrega(const platform::db::ResultSet& resultado, int colunaSelecao, int colunaAtivo)
{
    // The two column numbers refer to the new result, so they change inside the same reset. A
    // negative number means that there is no such column.
    beginResetModel();
    resultado_ = resultado;
    colunaSelecao_ = colunaSelecao;
    colunaAtivo_ = colunaAtivo;
    endResetModel();
}

QString TModeloPesquisa::texto(int linha, int coluna) const
{
    if (linha < 0 || linha >= rowCount() || coluna < 0 || coluna >= columnCount())
        throw std::out_of_range("search result: no such row or field");
    return platform::db::Field(resultado_.columns.at(coluna), resultado_.rows.at(linha).at(coluna))
        .asString();
}

bool TModeloPesquisa::marcada(int linha) const
{
    // Any number other than 0 counts as marked, and without a selection column no row is. The row
    // must exist.
    return colunaSelecao_ >= 0 && resultado_.rows.at(linha).at(colunaSelecao_).toDouble() != 0;
}

void TModeloPesquisa::marca(int linha, bool marcada)
{
    if (colunaSelecao_ < 0)
        return;
    resultado_.rows[linha][colunaSelecao_] = marcada ? 1.0 : 0.0;
    const QModelIndex celula = index(linha, colunaSelecao_);
    // Tells the views to redraw the check box, also when the mark is set from code.
    emit dataChanged(celula, celula);
}

int TModeloPesquisa::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(resultado_.rows.size());
}

int TModeloPesquisa::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(resultado_.columns.size());
}

QVariant TModeloPesquisa::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // The selection column answers only for its check state, so its number is not shown beside the
    // box.
    if (index.column() == colunaSelecao_) {
        if (role == Qt::CheckStateRole)
            return marcada(index.row()) ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::DisplayRole)
        return texto(index.row(), index.column());
    // The flag is compared as text: "1" gives black, while "0" or an empty flag gives red.
    if (role == Qt::ForegroundRole && colunaAtivo_ >= 0)
        return texto(index.row(), colunaAtivo_) == QLatin1String("1") ? QColor(Qt::black) : QColor(Qt::red);
    return {};
}

bool TModeloPesquisa::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // The check box is the only thing that can be changed; edits to other columns are refused.
    if (!index.isValid() || index.column() != colunaSelecao_ || role != Qt::CheckStateRole)
        return false;
    marca(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags TModeloPesquisa::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == colunaSelecao_)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TModeloPesquisa::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= resultado_.columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return section == colunaSelecao_ ? QString() : resultado_.columns.at(section).textName;
}
