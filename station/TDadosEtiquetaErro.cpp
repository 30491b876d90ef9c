#include "station/TDadosEtiquetaErro.h"

#include "data/U_KAVRO.h"
#include "labels/TGeraEtiquetaTesteira.h"

#include <chrono>

namespace
{
// A label run that has not ended after this long is stopped and given up; the box's record is
// already written.
constexpr std::chrono::minutes kLimiteEtiqueta { 2 };
} // namespace

bool TDadosEtiquetaErro::ImpressaoErro(qint32 qtd, const QString& NumeroCaixa, double idioma) const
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
        etq.portaImpressora = portaImpressora;
        etq.idLayoutImpressao = idLayout;
        etq.idLayoutImpressaoSecundaria = 0;
        etq.codigoEmpresa = EmpresaAtual();
        etq.idIdioma = idioma == 0 ? 14.0 : idioma;
        etq.qtdEtiquetas = qtd;
        etq.numeroCaixa = NumeroCaixa;
        etq.dataBaseName = QStringLiteral("data_base");
        etq.nomeTerminal = nomeTerminal;
        const platform::EndSignal fim = TGeraEtiquetaTesteira::CriarEtq(etq);
        if (fim.wait(kLimiteEtiqueta))
            return true;
        // Given up, so nothing of it may print later.
        etq.impressao.requestStop();
        return false;
    } catch (...) {
        return false;
    }
}
