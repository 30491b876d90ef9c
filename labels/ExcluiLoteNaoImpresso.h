#pragma once

#include <QString>
#include <QVariant>

// Deletes a lot entry whose label did not go out; the delete trigger files it as not printed, with
// the reason, while the session's print-cancel flag is up. Runs inside the caller's unit.
void ExcluiLoteNaoImpresso(const QString& banco, const QVariant& idLoteEntrada, const QString& motivo);
