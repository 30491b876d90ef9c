/*
 * Feeds the station grid from a database query and formats its cells. A reload replaces the stored
 * rows and an append merges into them, both through the same row reader, which copies the values
 * in the order of the column table. That order also drives the titles, alignment and display text,
 * so a cell is found by its column number alone. The merge searches by record id and therefore
 * needs the ascending order that the reload leaves behind. Views learn of changes only through the
 * model signals emitted around them.
 */
#include "station/TModeloMainTable.h"

#include "platform/Format.h"
#include "platform/db/Query.h"
#include "data/ErrosEstacao.h"

#include <algorithm>
#include <cmath>

namespace
{
// peso marks a weight column: its values go through formataPeso, and both cells and title are
// right-aligned.
struct Coluna {
    const char* titulo;
    const char* campo;
    bool peso;
};

// The position here is the grid's column number and the index into Linha::valores, so moving an
// entry moves both.
const Coluna kColunas[] = {
    { QT_TRANSLATE_NOOP("TModeloMainTable", "Registro"), "data_criacao", false },
    { QT_TRANSLATE_NOOP("TModeloMainTable", "Serial"), "id_pre_etiqueta", false },
    { QT_TRANSLATE_NOOP("TModeloMainTable", "Produto"), "codigo_produto", false },
    { QT_TRANSLATE_NOOP("TModeloMainTable", "Descrição"), "descproduto", false },
    { QT_TRANSLATE_NOOP("TModeloMainTable", "Peso Bruto"), "peso", true },
    { QT_TRANSLATE_NOOP("TModeloMainTable", "Tara"), "tara", true },
    { QT_TRANSLATE_NOOP("TModeloMainTable", "Peso Liquido"), "peso_liquido", true },
    { QT_TRANSLATE_NOOP("TModeloMainTable", "Qtd"), "qtd_pecas", false },
    { QT_TRANSLATE_NOOP("TModeloMainTable", "OP"), "op", false },
    { QT_TRANSLATE_NOOP("TModeloMainTable", "Número"), "numero_caixa", false },
    { QT_TRANSLATE_NOOP("TModeloMainTable", "Mensagem"), "mensagem", false },
};
// Index of "mensagem" in kColunas, counted from 0; it must follow that entry if the table changes.
constexpr int kMensagem = 10;
} // namespace

TModeloMainTable::TModeloMainTable(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void TModeloMainTable::setCores(const QColor& erroGeral, const QColor& caixaUtilizada)
{
    erroGeral_ = erroGeral;
    caixaUtilizada_ = caixaUtilizada;
}

TModeloMainTable::Linha TModeloMainTable::lerLinha(const platform::db::Query& q)
{
    Linha linha;
    linha.id = q.fieldByName(QStringLiteral("id_producao_automatica")).asFloat();
    for (const Coluna& c : kColunas)
        linha.valores << q.fieldByName(QLatin1String(c.campo)).value();
    return linha;
}

const TModeloMainTable::Linha& TModeloMainTable::linha(int row) const
{
    // With 5 rows stored, grid row 0 is linhas_[4] and row 4 is linhas_[0]. The row is not checked
    // here, so callers must pass one within range.
    return linhas_[linhas_.size() - 1 - row];
}

double TModeloMainTable::idLinha(int row) const
{
    return linha(row).id;
}

void TModeloMainTable::recarregar(platform::db::Query& q)
{
    beginResetModel();
    linhas_.clear();
    if (!q.isEmpty()) {
        for (q.first(); !q.eof(); q.next())
            linhas_ << lerLinha(q);
        // The query delivers newest first; ids must ascend for the binary search in acrescentar.
        std::reverse(linhas_.begin(), linhas_.end());
        q.first();
    }
    endResetModel();
}

void TModeloMainTable::atualizar(int row, QVector<QVariant>& valores, const QVector<QVariant>& lidos)
{
    // A record read again (its box's writes may have changed since) shows what it holds now.
    if (valores == lidos)
        return;
    valores = lidos;
    // The whole row is announced, because a changed message recolours every cell of it.
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

QList<double> TModeloMainTable::acrescentar(platform::db::Query& q)
{
    QList<double> novos;
    if (q.isEmpty())
        return novos;
    for (q.first(); !q.eof(); q.next()) {
        Linha nova = lerLinha(q);
        // A record that committed late lands below newer ones; records come near the top, so the
        // search and the insert stay at the end of the list.
        auto depois = std::upper_bound(
            linhas_.begin(), linhas_.end(), nova.id, [](double id, const Linha& l) { return id < l.id; });
        // upper_bound stops at the first larger id, so a record already held can only be the one
        // just before it.
        if (depois != linhas_.begin() && (depois - 1)->id == nova.id) {
            // The held record sits at depois - 1, whose grid row is end - depois: with ids 10, 11,
            // 13, reading 11 again gives row 1.
            atualizar(int(linhas_.end() - depois), (depois - 1)->valores, nova.valores);
            continue;
        }
        // Taken before the insert, which invalidates the iterators. Putting 12 into 10, 11, 13
        // gives row 1, just under 13.
        const int posicao = int(linhas_.end() - depois); // grid row, counted from the top
        // Rows arrive newest first, so prepending leaves the result oldest first.
        novos.prepend(nova.id);
        beginInsertRows({}, posicao, posicao);
        linhas_.insert(depois, std::move(nova));
        endInsertRows();
    }
    q.first();
    return novos;
}

void TModeloMainTable::retraduzir()
{
    // headerData translates at each request, so asking the views to read the titles again is
    // enough.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int TModeloMainTable::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, hence 0 under a valid parent.
    return parent.isValid() ? 0 : int(linhas_.size());
}

int TModeloMainTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(std::size(kColunas));
}

QString TModeloMainTable::formataPeso(double peso)
{
    const auto& formato = platform::Format::instance();
    // Adding half a gram before the floor carries the integer part along with the rounding of the
    // decimals: 999.9996 gives 1000 here and "000" below, not 999 and "000".
    const QString inteiros = QString::number(std::floor(std::abs(peso) + 0.0005), 'f', 0);
    QString agrupado;
    for (int i = 0; i < inteiros.size(); ++i) {
        // A separator goes in where a multiple of three digits remains: for "1234" that is before
        // the 2.
        if (i > 0 && (inteiros.size() - i) % 3 == 0)
            agrupado += formato.thousandSeparator();
        agrupado += inteiros[i];
    }
    const QString completo = QString::number(std::abs(peso), 'f', 3);
    const QString decimais = completo.mid(completo.indexOf(QLatin1Char('.')) + 1);
    // A weight that rounds to zero loses its sign: -0.0004 shows as zero without a minus.
    const bool negativo = peso < 0 && completo != QLatin1String("0.000");
    return (negativo ? QStringLiteral("-") : QString()) + agrupado + formato.decimalSeparator() + decimais;
}

QColor TModeloMainTable::corMensagem(const QVariant& mensagem) const
{
    if (mensagem.isNull())
        return {};
    const int codigo = errosestacao::CodigoErroMensagem(mensagem.toString());
    // Code 5 has its own colour; 1 to 4 and 6 to 9999 share the general one, and any other code
    // leaves the default background.
    if (codigo == 5)
        return caixaUtilizada_;
    if ((codigo >= 1 && codigo <= 4) || (codigo >= 6 && codigo <= 9999))
        return erroGeral_;
    return {};
}

QVariant TModeloMainTable::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= linhas_.size())
        return {};
    const QVector<QVariant>& valores = linha(index.row()).valores;
    const QVariant& valor = valores[index.column()];
    const Coluna& coluna = kColunas[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        // Tested before the weight format, which would turn a null into a zero weight instead of a
        // blank cell.
        if (valor.isNull())
            return QString();
        if (coluna.peso)
            return formataPeso(valor.toDouble());
        if (valor.typeId() == QMetaType::QDateTime)
            return platform::Format::instance().dateTimeToStr(valor.toDateTime());
        if (valor.typeId() == QMetaType::Double)
            return platform::Format::instance().floatToStr(valor.toDouble());
        return valor.toString();
    case Qt::TextAlignmentRole:
        return coluna.peso ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::BackgroundRole: {
        const QColor cor = corMensagem(valores[kMensagem]);
        return cor.isValid() ? QVariant(cor) : QVariant();
    }
    default:
        return {};
    }
}

QVariant TModeloMainTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers and out-of-range sections go to the base class, so kColunas is indexed only
    // within its bounds.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return tr(kColunas[section].titulo);
    if (role == Qt::TextAlignmentRole && kColunas[section].peso)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}
