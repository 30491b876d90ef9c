#pragma once

#include "platform/db/Types.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

// One field of an export layout record.
struct TCampoLayout {
    QString ordemRegistro; // the record the field belongs to: one output line per record
    QString tipo; // "V" a data column, "U" the same decoded as Unicode, else constant text
    QString formato; // number or date mask
    QVariant tamanho; // width of the field in a fixed record
    QString conteudo; // the data column's name, or the constant text
    bool eliminaEspacoVazio = false;
    bool fixo = false; // the record is fixed-width
    bool unicode() const { return tipo == QLatin1String("U"); }
};

// The field's text in one row of the data statement: the column's value formatted with the mask,
// padded to the width in fixed records (or trimmed when the field asks for it), as the layout's own
// database would give it; a value that database holds as null is the empty text. Nothing for a
// column whose kind has no text form. Raises ErroEtiqueta for a column the data statement lacks.
std::optional<QString> MontaColunaLayout(
    const TCampoLayout& campo, const platform::db::ResultSet& dados, int linha);

// The lines of an export layout's work file: for every data row one line per record, in record
// order, each trimmed at both ends (so a fixed field's padding at the end of a line is lost); one
// empty line per row when the layout has no fields.
QStringList MontaLinhasLayout(const std::vector<TCampoLayout>& campos, const platform::db::ResultSet& dados);
