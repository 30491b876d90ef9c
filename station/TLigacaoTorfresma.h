#pragma once

#include "station/TLigacaoControlador.h"

class TServidorTorfresma;

// A Torfresma line: the controller connects to the station and sends each box's reading (or a
// failure of its own); each box is answered on the connection its reading came from.
class TLigacaoTorfresma : public TLigacaoControlador
{
public:
    using TLigacaoControlador::TLigacaoControlador;

    QString fornecedor() const override { return QStringLiteral("Torfresma"); }
    QString Leitura() override;
    void LeituraTomada(const QString& retorno) override { FStringAnterior = retorno; }
    void Responder(const QString& erro) override;
    QString textoAguardando() const override;
    void ResponderAdiada(quint64 conexao, const QString& erro) override;

    QString FStringAnterior; // the reading of the box before
};
