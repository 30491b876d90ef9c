#pragma once

#include "labels/TEtiqueta.h"

#include <QByteArray>
#include <optional>

// A box's label request as bytes, so that a label not yet confirmed when the station died is
// printed after the restart exactly as it was asked for. Only the values travel: the request's
// datasets, slaughter-lot list and progress calls are left out (a box's request has none).
namespace etiquetaguardada
{

QByteArray paraBytes(const TEtiqueta& etiqueta);
// Nothing when the bytes are not a request written by paraBytes.
std::optional<TEtiqueta> deBytes(const QByteArray& bytes);

} // namespace etiquetaguardada
