#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <utility>
#include <vector>

// Pieces of one slaughter lot in a box.
struct TLoteAbate {
    QVariant idLoteAbate;
    QVariant quantidadePeca;
};

// Slaughter lots of a label request, by name; the label thread owns it once handed over.
using TListaLoteAbate = std::vector<std::pair<QString, std::unique_ptr<TLoteAbate>>>;
