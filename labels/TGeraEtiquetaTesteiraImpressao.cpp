/*
 * Prints a box label through the layout chosen for it, main or secondary. ImprimeEtiqueta loads
 * the layout row and sends it to ImprimeLayoutNovo or ImprimeLayoutExportacao according to its
 * NOVO_LAYOUT flag. The new path parses the layout's SQL for its parameter names, and
 * PreencheParametros supplies just the values those names ask for, taken from one static table
 * that turns the label into typed parameters. The outcome is kept in etiquetaImpressa as well as
 * returned.
 */
#include "data/U_KAVRO.h"
#include "labels/ErroEtiqueta.h"
#include "labels/LogEtiqueta.h"
#include "labels/TGeraEtiquetaTesteira.h"
#include "labels/TParametrosEtiquetaList.h"
#include "platform/Format.h"
#include "platform/db/Query.h"

#include <cmath>
#include <functional>

using platform::db::Query;

namespace
{

// Says when a table entry applies: to both layout kinds, to new layouts, or to new layouts
// printing an internal label. usaNoLayout turns it into a yes or no.
enum class Uso { Todos, Novo, NovoInterna };

// One row of the table: the name a statement uses, the database type sent with the value, and the
// function that reads it. The function runs only once the name is known to be wanted, so entries
// that query the database cost nothing otherwise.
struct ParametroLayout {
    const char* nome;
    quint8 tipo;
    Uso uso;
    std::function<QVariant(const TEtiqueta&)> valor;
};

QVariant empresaDaLinha(const TEtiqueta& e)
{
    if (e.idLinhaProducao == 0)
        return e.codigoEmpresa;
    return BuscaCampo(QStringLiteral("KAVRO_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
        QStringLiteral("ID_LINHA_PRODUCAO"), QString(), e.idLinhaProducao);
}

QVariant maquina(const TEtiqueta&)
{
    // The station name is upper-cased on both sides, so the match ignores how the case was typed.
    return BuscaCampo(QStringLiteral("KAVRO_PCP.PARAMETRO_BALANCA"), QStringLiteral("ID_PARAMETRO_BALANCA"),
        QStringLiteral("UPPER(ESTACAO)"), QString(), NomeEstacao().toUpper());
}

QVariant data(const QDateTime& dt)
{
    // An unset date becomes a null variant, so the layout gets no value instead of an invalid
    // date.
    return dt.isValid() ? QVariant(dt) : QVariant();
}

// The label's values by the names a layout statement may use.
const std::vector<ParametroLayout>& parametrosLayout()
{
    // Built on the first call and shared afterwards, so the functions must take everything from
    // the label they are given and keep no state. Table order is also the order in which
    // parameters enter the list. Some values answer to two names, such as PESO and PESO_LIQUIDO.
    static const std::vector<ParametroLayout> tabela = {
        { "ID_LOTE_ENTRADA", ftFloat, Uso::Todos, [](const TEtiqueta& e) { return e.idLoteEntrada; } },
        { "NUMERO_CAIXA", ftString, Uso::Todos, [](const TEtiqueta& e) { return QVariant(e.numeroCaixa); } },
        { "ID_IDIOMA", ftFloat, Uso::Todos, [](const TEtiqueta& e) { return e.idIdioma; } },
        { "MAQUINA", ftString, Uso::Todos, maquina },
        { "DATA_IMPRESSA", ftDateTime, Uso::Todos, [](const TEtiqueta& e) { return data(e.dataImpressa); } },
        { "DATA_PRODUCAO", ftDateTime, Uso::Todos, [](const TEtiqueta& e) { return data(e.dataProducao); } },
        { "DATA", ftDateTime, Uso::Novo, [](const TEtiqueta& e) { return data(e.dataProducao); } },
        { "PESO", ftFloat, Uso::Todos, [](const TEtiqueta& e) { return QVariant(e.pesoLiquido); } },
        { "NUMERO_LOTE", ftFloat, Uso::Todos, [](const TEtiqueta& e) { return QVariant(e.numeroLote); } },
        { "DATA_VALIDADE", ftDateTime, Uso::Todos, [](const TEtiqueta& e) { return data(e.dataValidade); } },
        { "QUANTIDADE", ftFloat, Uso::Todos, [](const TEtiqueta& e) { return QVariant(double(e.qtdPC)); } },
        { "CODIGO_PRODUTO", ftString, Uso::Todos,
            [](const TEtiqueta& e) { return QVariant(e.codigoProduto); } },
        { "TARA_CAIXA", ftFloat, Uso::Todos, [](const TEtiqueta& e) { return QVariant(e.taraCaixa); } },
        { "TARA_EMBALAGEM", ftFloat, Uso::Todos,
            [](const TEtiqueta& e) { return QVariant(e.taraEmbalagem); } },
        { "PESO_BRUTO", ftFloat, Uso::Todos, [](const TEtiqueta& e) { return QVariant(e.pesoBruto); } },
        { "PESO_LIQUIDO", ftFloat, Uso::Todos, [](const TEtiqueta& e) { return QVariant(e.pesoLiquido); } },
        { "SEQUENCIAL_PRODUTO", ftFloat, Uso::Todos,
            [](const TEtiqueta& e) { return QVariant(e.sequencialProduto); } },
        { "CODIGO_EMPRESA", ftFloat, Uso::Todos, empresaDaLinha },
        { "EMPRESA", ftFloat, Uso::Todos, empresaDaLinha },
        { "CLIENTE", ftFloat, Uso::Todos, [](const TEtiqueta& e) { return e.codigoCliente; } },
        { "CODIGO_FABRICA", ftString, Uso::Todos,
            [](const TEtiqueta& e) { return QVariant(e.codigoFabricaCodBar); } },
        { "PRODUTO_SIMILAR", ftString, Uso::Todos,
            [](const TEtiqueta& e) { return e.codigoProdutoSimilar; } },
        { "SEQUENCIAL_PRODUTO_SIMILAR", ftFloat, Uso::Todos,
            [](const TEtiqueta& e) { return e.sequencialProdutoSimilar; } },
        { "ID_CARCACA_PESAGEM", ftFloat, Uso::Todos, [](const TEtiqueta& e) { return e.idCarcacaPesagem; } },
        { "CRACHA", ftString, Uso::Todos, [](const TEtiqueta& e) { return QVariant(e.cracha); } },
        { "DATA_ABATE", ftDateTime, Uso::Todos, [](const TEtiqueta& e) { return e.dataAbate; } },
        { "EMPRESA_CONECTADA", ftFloat, Uso::Todos, [](const TEtiqueta&) { return EmpresaAtual(); } },
        { "ID_PALLET", ftFloat, Uso::Todos, [](const TEtiqueta& e) { return e.idPallet; } },
        { "ID_GANCHEIRA", ftFloat, Uso::Todos, [](const TEtiqueta& e) { return e.idGancheira; } },
        { "BANDA", ftInteger, Uso::Todos, [](const TEtiqueta& e) { return QVariant(e.banda); } },
        { "RASTREABILIDADE", ftString, Uso::Novo,
            [](const TEtiqueta& e) { return QVariant(e.rastreabilidade); } },
        { "ID_TABELA_PCP", ftFloat, Uso::Novo, [](const TEtiqueta& e) { return e.idTabelaPcp; } },
        { "ID_ITEM_TABELA_PCP", ftFloat, Uso::Novo, [](const TEtiqueta& e) { return e.idItemTabelaPcp; } },
        { "CODIGO_BARRA", ftString, Uso::NovoInterna,
            [](const TEtiqueta& e) { return QVariant(e.codigoBarrasEtiquetaInterna); } },
    };
    return tabela;
}

bool usaNoLayout(Uso uso, bool layoutNovo, bool interna)
{
    switch (uso) {
    case Uso::Todos:
        return true;
    case Uso::Novo:
        return layoutNovo;
    case Uso::NovoInterna:
        return layoutNovo && interna;
    }
    // Reached only by a value outside the enum; such an entry is left out.
    return false;
}

} // namespace

// Fills the list with the intersection of the table and the names in the statement. The overrides
// below depend on the layout kind, so layoutNovo must agree with the path that will print the
// list.
void TGeraEtiquetaTesteira::PreencheParametros(
    TParametrosEtiquetaList& lista, const QStringList& nomes, bool layoutNovo)
{
    const bool interna = etiqueta.etiquetaInterna;
    for (const ParametroLayout& p : parametrosLayout()) {
        const QString nome = QLatin1String(p.nome);
        // The name comparison is case-sensitive, so nomes has to carry the upper-case spelling
        // used in the table.
        if (!nomes.contains(nome) || !usaNoLayout(p.uso, layoutNovo, interna))
            continue;
        QVariant valor = p.valor(etiqueta);
        quint8 tipo = p.tipo;
        // Only the declared type changes here, from date-time to date; the value stays as read.
        if (nome == QLatin1String("DATA_VALIDADE") && !layoutNovo)
            tipo = ftDate;
        // On a new internal label EMPRESA carries the product code as text, while CODIGO_EMPRESA
        // still carries the company.
        if (nome == QLatin1String("EMPRESA") && layoutNovo && interna) {
            valor = etiqueta.codigoProduto;
            tipo = ftString;
        }
        // A production line without a company falls back to the label's own, but just for old
        // layouts. In a new layout the null goes through.
        if ((nome == QLatin1String("CODIGO_EMPRESA") || nome == QLatin1String("EMPRESA")) && !layoutNovo
            && valor.isNull())
            valor = etiqueta.codigoEmpresa;
        lista.Add(nome, valor, tipo);
    }
    if (layoutNovo && interna) {
        // Both names receive the same number, the count of internal labels.
        for (const char* nome : { "REPRESENTANTE", "QUANTIDADE_ETIQUETAS" }) {
            if (nomes.contains(QLatin1String(nome)))
                lista.Add(QLatin1String(nome), quantidadeEtiquetasInternas, ftInteger);
        }
        // These rows bring their own names and are added as text without being checked against
        // nomes. A null pointer means there are no extras.
        if (Query* extra = etiqueta.Q_ParametrosAdicionais) {
            for (extra->first(); !extra->eof(); extra->next())
                lista.Add(extra->fieldByName(QStringLiteral("parametro")).asString(),
                    extra->fieldByName(QStringLiteral("valor")).asString(), ftString);
        }
    }
}

bool TGeraEtiquetaTesteira::ImprimeEtiqueta(bool secundaria)
{
    // The id is a floating-point number, so it is truncated first: 0.5 counts as 0, no secondary
    // layout. That is a success, and etiquetaImpressa keeps the result of the earlier print.
    if (secundaria && std::trunc(etiqueta.idLayoutImpressaoSecundaria) <= 0)
        return true;
    Layout layout;
    layout.id = secundaria ? etiqueta.idLayoutImpressaoSecundaria : etiqueta.idLayoutImpressao;
    const QString id = platform::Format::instance().floatToStr(layout.id);

    Query q(dataBaseNameThread);
    TParametrosEtiquetaList::AbreLayout(q, layout.id);
    // An unknown layout ends the process through the exception instead of returning false, so
    // etiquetaImpressa is not updated.
    if (q.isEmpty()) {
        MostraMensagem(QStringLiteral("Verifique a existência do Layout Informado(%1)!").arg(id), 20, true);
        throw FimDoProcesso {};
    }
    layout.descricao = q.fieldByName(QStringLiteral("DESCRICAO")).asString();
    layout.sql = q.fieldByName(QStringLiteral("SQL")).asString();
    layout.ativo = int(q.fieldByName(QStringLiteral("ATIVO")).asInteger());
    layout.novo = q.fieldByName(QStringLiteral("NOVO_LAYOUT")).asInteger() == 1;

    // The layout only borrows this local query as its row. It must not be kept beyond this call,
    // and q has to stay alive until printing returns.
    layout.linha = &q;
    etiquetaImpressa = layout.novo ? ImprimeLayoutNovo(layout) : ImprimeLayoutExportacao(layout);
    return etiquetaImpressa;
}

// Errors raised while parsing, filling or printing are shown to the operator and become false, so
// the caller sees a failed print and not an exception.
bool TGeraEtiquetaTesteira::ImprimeLayoutNovo(const Layout& layout)
{
    TParametrosEtiquetaList lista;
    try {
        // This query is never opened here; it exists to have the SQL parsed for its parameter
        // names.
        Query comando(dataBaseNameThread);
        comando.setSql(layout.sql);
        PreencheParametros(lista, comando.paramNames(), true);
        return lista.ImprimirEtiqueta(etiqueta.portaImpressora, etiqueta.sqlFixaImpressao, QString(),
            layout.id, layout.linha, etiqueta.impressao);
    } catch (const ErroEtiqueta& e) {
        MostraMensagem(e.mensagem(), 20, true);
    } catch (const std::exception& e) {
        MostraMensagem(QString::fromUtf8(e.what()), 20, true);
    }
    return false;
}
