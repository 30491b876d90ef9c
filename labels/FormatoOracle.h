#pragma once

#include <QDateTime>
#include <QString>

// The export layouts' format masks, written for the host's original database, as its number and
// date to text conversion applies them: numbers with ',' as decimal (D) and '.' as group (G)
// separator; masks of 9 0 D G , . with FM and the sign elements S, MI, PR; dates with DD MM YYYY YY
// HH24 HH MI SS. Both raise ErroEtiqueta for a mask they cannot apply.
QString FormataNumeroOracle(double valor, const QString& formato);
QString FormataDataOracle(const QDateTime& valor, const QString& formato);
