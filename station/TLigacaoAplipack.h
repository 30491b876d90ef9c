#pragma once

#include "platform/db/Query.h"
#include "station/TLigacaoControlador.h"

// An Aplipack line: the station connects to the controller, which sends one message per box with
// the pre-label's alphanumeric id, the product, the pieces and the net weight; the read step builds
// the box's reading from it. Nothing is answered.
class TLigacaoAplipack : public TLigacaoControlador
{
public:
    TLigacaoAplipack(TAmbienteLeitura& ambiente, std::unique_ptr<TEndpointControlador> endpoint,
        platform::Guarded<QString>& controleValor);

    QString fornecedor() const override { return QStringLiteral("Aplipack"); }
    QString Leitura() override;
    QString textoAguardando() const override;
    QString textoSincronizar() const override { return QStringLiteral("Executando Processo..."); }

private:
    // The pre-label of the alphanumeric id: its number, and its line into the box; ERROR_0004 when
    // there is none.
    QString preEtiqueta(const QString& idAlfa);

    platform::db::Query Q_Aux;
};
