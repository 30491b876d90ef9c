// The error label of a rejected box, printed on the reading thread's behalf.
#include "station/TF_ProducaoAutomatizada.h"

bool TF_ProducaoAutomatizada::ImpressaoErro(qint32 qtd, const QString& NumeroCaixa, double idioma)
{
    // The label request goes to the label generation thread once it is part of the module.
    Q_UNUSED(qtd);
    Q_UNUSED(idioma);
    Monitoragem(QStringLiteral("Etiqueta de erro não impressa: ") + NumeroCaixa);
    return false;
}
