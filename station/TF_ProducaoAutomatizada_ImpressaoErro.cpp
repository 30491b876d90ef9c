// The error label of a rejected box, printed on the reading thread's behalf.
#include "data/U_KAVRO.h"
#include "labels/TGeraEtiquetaTesteira.h"
#include "platform/Text.h"
#include "station/TF_ProducaoAutomatizada.h"

#include <QLineEdit>
#include <chrono>

namespace
{
// A label run that has not ended after this long is given up; the box's record is already written.
constexpr std::chrono::minutes kLimiteEtiqueta { 2 };
} // namespace

TDadosEtiquetaErro TF_ProducaoAutomatizada::DadosEtiquetaErro() const
{
    TDadosEtiquetaErro dados;
    dados.portaImpressora
        = platform::Trim(Q_ParametrosProducao.fieldByName(QStringLiteral("PORTA_IMPRESSORA_1")).asString());
    dados.nomeTerminal = edtestacao->text();
    return dados;
}

bool TF_ProducaoAutomatizada::ImpressaoErro(
    const TDadosEtiquetaErro& dados, qint32 qtd, const QString& NumeroCaixa, double idioma)
{
    try {
        TEtiqueta etq;
        etq.imprimeTesteira = true;
        etq.usaSpoolImpressora = true;
        etq.geraLoteEntrada = false;
        etq.validaTesteira = false;
        etq.validaPcPrdRastreabilidade = false;
        etq.atualizaPrateleira = false;
        etq.validaPeso = false;
        etq.atualizaLoteAbate = 0;
        etq.portaImpressora = dados.portaImpressora;
        etq.idLayoutImpressao = dados.idLayout;
        etq.idLayoutImpressaoSecundaria = 0;
        etq.codigoEmpresa = EmpresaAtual();
        etq.idIdioma = idioma == 0 ? 14.0 : idioma;
        etq.qtdEtiquetas = qtd;
        etq.numeroCaixa = NumeroCaixa;
        etq.dataBaseName = QStringLiteral("data_base");
        etq.nomeTerminal = dados.nomeTerminal;
        const platform::EndSignal fim = TGeraEtiquetaTesteira::CriarEtq(etq);
        return fim.wait(kLimiteEtiqueta);
    } catch (...) {
        return false;
    }
}
