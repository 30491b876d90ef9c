#pragma once

#include "labels/TParametrosEtiqueta.h"
#include "platform/PrintRun.h"

namespace platform::db
{
class Query;
}

#include <memory>
#include <vector>

// The parameters of one label request. Owns its entries.
class TParametrosEtiquetaList
{
public:
    TParametrosEtiquetaList() = default;
    TParametrosEtiquetaList(const TParametrosEtiquetaList&) = delete;
    TParametrosEtiquetaList& operator=(const TParametrosEtiquetaList&) = delete;

    // Takes ownership; returns the entry's index.
    int Add(TParametrosEtiqueta* parametro);
    int Add(const QString& nome, const QVariant& valor, quint8 tipoDados);
    TParametrosEtiqueta* Get(int indice) const;
    // The first entry whose name equals nome, ignoring case; nullptr when none does.
    TParametrosEtiqueta* GetParam(const QString& nome) const;
    int Count() const { return int(itens_.size()); }

    // Fills the layout's template once per row of its statement and sends every label to porta.
    // sqlFixo replaces the layout's statement, resolucao the station's printer resolution ("1" 203,
    // "2" 300, "3" 600 dpi). True once every row is sent; every failure raises ErroEtiqueta or the
    // database's own error.
    // Binds every parameter of the statement that the list names, with the entry's type; with
    // exigeTodos a parameter the list lacks raises the layout's error. Raises ErroEtiqueta when a
    // value cannot take its type.
    void VinculaParametros(platform::db::Query& comando, double idLayout, bool exigeTodos) const;

    // layoutLido: the layout's row as AbreLayout read it, when the caller has it; else it is read.
    // impressao: the label run, which may stop the labels and hears what was handed to the printer.
    bool ImprimirEtiqueta(const QString& porta, const QString& sqlFixo, const QString& resolucao,
        double idLayout, const platform::db::Query* layoutLido = nullptr,
        const platform::PrintRun& impressao = platform::PrintRun()) const;

    // Opens the layout's row with all a label run reads of it: its kind, statement and templates,
    // and the station's printer resolution.
    static void AbreLayout(platform::db::Query& q, double idLayout);

private:
    std::vector<std::unique_ptr<TParametrosEtiqueta>> itens_;
};
