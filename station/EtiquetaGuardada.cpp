/*
 * Turns a label request into a version-stamped byte string and back. Both directions go through
 * one template that hands the members, in a fixed order, to a callable: the writer's streams each
 * value out, the reader's streams each one in. The bytes carry no member names, so that order and
 * the members' types are the whole format.
 */
#include "station/EtiquetaGuardada.h"

#include <QDataStream>
#include <QIODevice>

namespace etiquetaguardada
{

namespace
{

// Raise it whenever a member in campos is added, removed, moved or given another type: reading
// accepts only an equal number, so bytes of another layout are refused instead of landing in the
// wrong members.
constexpr quint32 kVersao = 1;

// Every value of the request, in one order for writing and reading.
template <class Fluxo>
void campos(Fluxo&& f, TEtiqueta& e)
{
    // The commas between the calls are operators, evaluated left to right, so the values are
    // streamed exactly in the order listed here.
    f(e.iteracaoEtiquetas), f(e.geraLoteEntrada), f(e.geraProducaoAutomatica), f(e.validaTesteira);
    f(e.seta2ViaImpressa), f(e.idMotivoSegundaVia), f(e.validaPcPrdRastreabilidade), f(e.atualizaPrateleira);
    f(e.usaSpoolImpressora), f(e.imprimeTesteira), f(e.utilizaRendimento), f(e.OrdemProducaoGenerica);
    f(e.retornoValidacaoTesteira), f(e.qtdEtiquetas), f(e.validaQtdMinima), f(e.qtdPcMinima);
    f(e.validaQtdMaxima), f(e.qtdPcMaxima), f(e.validaPesoMinimoMaximo), f(e.pesoMinimo), f(e.pesoMaximo);
    f(e.ImprimePallet), f(e.PreEtiquetaID), f(e.PreEtiquetaQtdePecas), f(e.PreEtiquetasLeitura);
    f(e.idLoteEntradaGerado), f(e.origemProcessoLinha), f(e.operacaoProcessoTela), f(e.sequencialProduto);
    f(e.codigoProduto), f(e.unidadeMedidaProduto), f(e.tipoPrateleira), f(e.portaImpressora), f(e.qtdPC);
    f(e.validaTara), f(e.tara), f(e.taraEmbalagem), f(e.taraCaixa), f(e.validaPeso), f(e.pesoLiquido);
    f(e.pesoBruto), f(e.dataProducao), f(e.dataImpressa), f(e.validarDataValidade), f(e.dataValidade);
    f(e.dataAbate), f(e.dataCongelamento), f(e.sexo), f(e.producao), f(e.reimpressao), f(e.reprocessamento);
    f(e.reclassificacao), f(e.tipoMovimento), f(e.especieMovimento), f(e.numeroCaixa), f(e.codigoSif);
    f(e.numeroLote), f(e.idParametroLote), f(e.idLocalProducao), f(e.tipoEmbalagem), f(e.idOrdemVenda);
    f(e.idTabelaPcp), f(e.idItemTabelaPcp), f(e.idLoteAnteriorRep), f(e.cracha), f(e.idCarcacaPesagem);
    f(e.idLoteEntrada), f(e.banda), f(e.idLinhaProducao), f(e.codigoEmpresa), f(e.validaIdiomaProduto);
    f(e.idIdioma), f(e.idLayoutImpressao), f(e.idLayoutImpressaoSecundaria), f(e.imprimeCodigoFabricaCodBar);
    f(e.codigoFabricaCodBar), f(e.sqlFixaImpressao), f(e.codigoCliente), f(e.codigoProdutoSimilar);
    f(e.sequencialProdutoSimilar), f(e.idPallet), f(e.idGancheira), f(e.atualizaLoteAbate), f(e.nomeTerminal);
    f(e.pesoPadraoReal), f(e.utilizaProcessoProducao), f(e.idProcesso), f(e.agruparProcesso), f(e.qtdeVara);
    f(e.idRecipienteIndustrial), f(e.taraTotalVara), f(e.pesoRecipiente), f(e.rastreabilidade);
    f(e.etiquetaInterna), f(e.atualizarQuantidadeEtiquetasInternasImpressas), f(e.dataBaseName);
    f(e.setaImpressaoClassificacaoFinalRastreabilidade), f(e.codigoBarrasEtiquetaInterna);
    f(e.idRecepcaoOrigem), f(e.idRastreioOrigem), f(e.etiquetaRetornoMateriaPrima);
    f(e.pesoRetornoMateriaPrima), f(e.qtdeEtiquetaRetorno);
}

} // namespace

QByteArray paraBytes(const TEtiqueta& etiqueta)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    // Fixes how Qt encodes its own types; deBytes must set the same version to read them back.
    s.setVersion(QDataStream::Qt_6_0);
    s << kVersao;
    // campos takes a non-const reference because the reader fills it, so a const request needs a
    // copy.
    TEtiqueta copia = etiqueta;
    campos([&s](const auto& v) { s << v; }, copia);
    return bytes;
}

std::optional<TEtiqueta> deBytes(const QByteArray& bytes)
{
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_6_0);
    quint32 versao = 0;
    s >> versao;
    if (versao != kVersao)
        return std::nullopt;
    TEtiqueta e;
    campos([&s](auto& v) { s >> v; }, e);
    // The status catches bytes that ended too early, atEnd catches bytes left over; either way the
    // partly filled request is dropped.
    if (s.status() != QDataStream::Ok || !s.atEnd())
        return std::nullopt;
    return e;
}

} // namespace etiquetaguardada
