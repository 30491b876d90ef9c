// The error label of a rejected box, printed on the reading thread's behalf.
#include "data/U_KAVRO.h"
#include "labels/TGeraEtiquetaTesteira.h"
#include "platform/Text.h"
#include "station/TF_ProducaoAutomatizada.h"
#include "station/TThreadLeitura.h"

#include <QLineEdit>
#include <chrono>

namespace
{
// A label run that has not ended after this long is given up; the box's record is already written.
constexpr std::chrono::minutes kLimiteEtiqueta { 2 };
} // namespace

bool TF_ProducaoAutomatizada::ImpressaoErro(qint32 qtd, const QString& NumeroCaixa, double idioma)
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
        etq.portaImpressora = platform::Trim(
            Q_ParametrosProducao.fieldByName(QStringLiteral("PORTA_IMPRESSORA_1")).asString());
        etq.idLayoutImpressao = ThreadLeitura && ThreadLeitura->Q_LinhaProducao
            ? ThreadLeitura->Q_LinhaProducao->fieldByName(QStringLiteral("ID_LAYOUT_PRE_ETQ_ERRO")).asFloat()
            : 0;
        etq.idLayoutImpressaoSecundaria = 0;
        etq.codigoEmpresa = EmpresaAtual();
        etq.idIdioma = idioma == 0 ? 14.0 : idioma;
        etq.qtdEtiquetas = qtd;
        etq.numeroCaixa = NumeroCaixa;
        etq.dataBaseName = QStringLiteral("data_base");
        etq.nomeTerminal = edtestacao->text();
        const platform::EndSignal fim = TGeraEtiquetaTesteira::CriarEtq(etq);
        return fim.wait(kLimiteEtiqueta);
    } catch (...) {
        return false;
    }
}
