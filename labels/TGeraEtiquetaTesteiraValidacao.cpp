/*
 * Decides whether a box label may be printed. ValidaEtiqueta fixes the reference time and then
 * runs the checks that the request's flags, origin and operation select, moving from traced pieces
 * and screen fields to dates, order state, yield and balances. The checks share validouEtq: a
 * refusal clears it, and the steps guarded by it are then skipped, so one refusal does not
 * normally bring a chain of messages. None of this code sets the flag to true, so it has to be
 * true on entry. The checks read the database; ValidaOrdemGenerica also updates it.
 */
#include "data/ControlePecas.h"
#include "data/U_KAVRO.h"
#include "labels/LogEtiqueta.h"
#include "labels/TGeraEtiquetaTesteira.h"
#include "labels/U_EtiquetaZPL.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "platform/db/Query.h"

#include <cmath>

using platform::db::Query;

namespace
{

QString numero(double valor)
{
    return platform::Format::instance().floatToStr(valor);
}

// A null value gives empty text, not "0", so a missing id leaves a gap in the message instead of a
// false number.
QString numero(const QVariant& valor)
{
    return valor.isNull() ? QString() : numero(valor.toDouble());
}

QString data(const QDateTime& valor)
{
    return platform::Format::instance().dateToStr(valor.date());
}

// A fixed number of decimals, with or without thousands groups ("#,##0.000", "#####0.00").
QString decimais(double valor, int casas, bool agrupado)
{
    // The digits come from the absolute value, so the grouping loop never meets a minus sign; the
    // sign is decided at the end. casas must be at least 1, because the split relies on a decimal
    // point being in the text.
    const auto& formato = platform::Format::instance();
    const QString texto = QString::number(std::abs(valor), 'f', casas);
    const qsizetype ponto = texto.indexOf(QLatin1Char('.'));
    const QString inteiros = texto.left(ponto);
    QString saida;
    for (qsizetype i = 0; i < inteiros.size(); ++i) {
        // Tests how many digits are still to come: in 1234567 a separator goes in before i = 1 (6
        // left) and i = 4 (3 left). The i > 0 test keeps 123456 from starting with one.
        if (agrupado && i > 0 && (inteiros.size() - i) % 3 == 0)
            saida += formato.thousandSeparator();
        saida += inteiros[i];
    }
    // A value that rounds to zero gets no minus: -0.001 with 2 decimals gives "0.00", whose 3
    // zeros are not fewer than 4 - 1. With -0.01 the text "0.01" has 2 zeros, so the minus stays.
    const bool negativo = valor < 0 && texto.count(QLatin1Char('0')) < texto.size() - 1;
    return (negativo ? QStringLiteral("-") : QString()) + saida + formato.decimalSeparator()
        + texto.mid(ponto + 1);
}

} // namespace

// Refuses the label with a message for the operator. The flag is cleared before the message goes
// out, and that flag, not a return value, is how callers learn of the refusal.
void TGeraEtiquetaTesteira::Reprova(const QString& mensagem, int tamanhoFonte)
{
    validouEtq = false;
    MostraMensagem(mensagem, tamanhoFonte, true);
}

void TGeraEtiquetaTesteira::ValidaEtiqueta()
{
    // Must come before the checks: the expiry test below and ValidaDataFutura both compare with
    // this one reading.
    agora_ = DataHoraServidor();
    if (etiqueta.validaPcPrdRastreabilidade)
        ValidaPecasRastreadas();
    // Origin "T" replaces the screen-field checks with the factory-code check alone. For the other
    // origins, operations "RE" and "RP" skip the screen fields but still pass through the date,
    // order and balance checks below.
    if (etiqueta.origemProcessoLinha == QLatin1String("T")) {
        if (validouEtq && etiqueta.imprimeCodigoFabricaCodBar && etiqueta.codigoFabricaCodBar.isEmpty())
            Reprova(QStringLiteral("É necessário parametrizar o Código de Fábrica no Cadastro de Linhas de "
                                   "Produção! Linha código => ")
                    + numero(etiqueta.idLinhaProducao),
                20);
    } else if (etiqueta.operacaoProcessoTela != QLatin1String("RE")
        && etiqueta.operacaoProcessoTela != QLatin1String("RP")) {
        ValidaCamposTela();
    }
    if (validouEtq && etiqueta.validarDataValidade)
        ValidaDataFutura();
    // Compares date and time, while the message shows the date alone.
    if (validouEtq && etiqueta.dataValidade < agora_)
        Reprova(QStringLiteral("Data de Validade(%1) inválida!!").arg(data(etiqueta.dataValidade)), 20);
    // Both conditions are needed: the order-start and yield checks below apply to origin "D" only
    // when the request also uses yield.
    const bool desossa = etiqueta.utilizaRendimento && etiqueta.origemProcessoLinha == QLatin1String("D");
    if (validouEtq && desossa && etiqueta.operacaoProcessoTela != QLatin1String("RE"))
        ValidaOrdemIniciada();
    if (validouEtq && desossa && etiqueta.producao == 1)
        ValidaParametroRendimento();
    // A null id means that the label has no tracked origin, so there is no balance to compare. An
    // exception raised in this check leaves the method, and the return-balance check below is then
    // not reached.
    if (validouEtq && !etiqueta.idRastreioOrigem.isNull())
        ValidaSaldoRastreio();
    // A return label needs a started order whatever its origin. When origin "D" has already run
    // this check above, it is simply repeated.
    if (validouEtq && etiqueta.etiquetaRetornoMateriaPrima)
        ValidaOrdemIniciada();
    // Not guarded by validouEtq, so this check runs for a return label even after an earlier
    // refusal and can show a second message.
    if (etiqueta.etiquetaRetornoMateriaPrima)
        ValidaSaldoRetorno();
}

void TGeraEtiquetaTesteira::ValidaPecasRastreadas()
{
    double restante = 0;
    try {
        Query q(dataBaseNameThread);
        q.setSql(SqlQuantidadePcRestante());
        q.paramByName(QStringLiteral("ID_ITEM_TABELA_PCP")).setValue(etiqueta.idItemTabelaPcp);
        q.paramByName(QStringLiteral("CODIGO_PRODUTO")).setAsString(etiqueta.codigoProduto);
        q.open();
        restante = q.fieldByName(QStringLiteral("QUANTIDADE_PC_RESTANTE")).asFloat();
    } catch (const std::exception& e) {
        // Without the remaining quantity nothing can be compared, so the label is refused. The
        // flag is cleared directly here: the reason goes to the log and Reprova shows no message.
        qCWarning(lcEtiqueta) << "traced pieces unreadable:" << e.what();
        validouEtq = false;
        return;
    }
    const auto reprova = [&](qint64 n) {
        Reprova(
            QStringLiteral("Rastreabilidade Ativada para esta OP!\r\rQuantidade de Peças informada (%1) "
                           "ultrapassou a quantidade restante possível(%2) em Relação a Matéria Prima que "
                           "Entrou na Produção!")
                .arg(n)
                .arg(numero(restante)),
            18);
    };
    // A return label is measured first by its number of labels. If that fits, the else branch
    // still measures qtdPC: with 5 remaining, 3 labels and 8 pieces, the refusal reports 8. A
    // quantity equal to the remainder passes.
    if (etiqueta.etiquetaRetornoMateriaPrima && restante < etiqueta.qtdEtiquetas)
        reprova(etiqueta.qtdEtiquetas);
    else if (restante < etiqueta.qtdPC)
        reprova(etiqueta.qtdPC);
}

void TGeraEtiquetaTesteira::ValidaCamposTela()
{
    // Looks the key up in its own column, so a non-null answer means that the record exists. A
    // failed lookup counts as not found, and the operator then gets the same message as for a
    // field left blank.
    const auto existe = [](const QString& tabela, const QString& campo, const QVariant& chave) {
        try {
            return !BuscaCampo(tabela, campo, campo, QString(), chave).isNull();
        } catch (const std::exception&) {
            return false;
        }
    };
    const bool ordem = existe(
        QStringLiteral("KAVRO_PCP.TABELA_PCP"), QStringLiteral("ID_TABELA_PCP"), etiqueta.idTabelaPcp);
    const bool lote = existe(
        QStringLiteral("KAVRO_PCP.PARAMETRO_LOTE"), QStringLiteral("Numero_Lote"), etiqueta.numeroLote);
    const TEtiqueta& e = etiqueta;
    // The rules stand in order of priority, since only the first broken one is reported.
    // Conditions and messages are all worked out up front, before any rule is applied, so an entry
    // must not depend on an earlier one having passed.
    const struct {
        // True when the rule is broken, not when it is met.
        bool falha;
        int tamanho;
        QString mensagem;
    } regras[] = {
        { !ordem, 24, QStringLiteral("Ordem de Produção não informada!\rÉ necessário Informar!") },
        { !lote, 35, QStringLiteral("Informe o Lote!") },
        { platform::Trim(e.codigoProduto).isEmpty(), 35, QStringLiteral("Informe o Produto!") },
        { e.qtdPC == 0, 35, QStringLiteral("Informe a Quantidade de Peças!") },
        { e.validaTara && e.tara < 0, 30, QStringLiteral("Tara inválida, não pode ser negativa!") },
        { e.validaPeso && e.pesoLiquido == 0, 30, QStringLiteral("Peso inválido!\rPeso 0(zerado)!") },
        { e.validaQtdMinima && e.qtdPC < e.qtdPcMinima, 20,
            QStringLiteral("Quantidade inferior à quantidade mínima exigida para cada caixa!\r( Mínimo: %1 )")
                .arg(e.qtdPcMinima) },
        { e.validaQtdMaxima && e.qtdPC > e.qtdPcMaxima, 20,
            QStringLiteral(
                "Quantidade superior à quantidade máxima permitida para cada caixa! ( Máximo: %1 )")
                .arg(e.qtdPcMaxima) },
    };
    // Reprova clears validouEtq, which silences the remaining rules: with no order and a piece
    // count of 0, only the order message appears.
    for (const auto& regra : regras) {
        if (validouEtq && regra.falha)
            Reprova(regra.mensagem, regra.tamanho);
    }
    // The checks from here on use the order item and product code, so they wait until the screen
    // fields have passed.
    if (validouEtq)
        ValidaItemOrdem();
    if (validouEtq && e.OrdemProducaoGenerica)
        ValidaOrdemGenerica();
    if (validouEtq && e.validaIdiomaProduto)
        ValidaIdioma();
    // Both limits are allowed weights: with 10 to 12 Kg, 10.000 and 12.000 pass and 12.001 is
    // refused.
    if (validouEtq && e.validaPesoMinimoMaximo
        && (e.pesoLiquido > e.pesoMaximo || e.pesoLiquido < e.pesoMinimo))
        Reprova(QStringLiteral("Peso inválido!\rDeve estar entre %1 Kg e %2 Kg")
                    .arg(decimais(e.pesoMinimo, 3, false), decimais(e.pesoMaximo, 3, false)),
            23);
}

void TGeraEtiquetaTesteira::ValidaItemOrdem()
{
    try {
        Query q(dataBaseNameThread);
        q.setSql(QStringLiteral("SELECT i.situacao, i.quantidade_produzida\n"
                                "  FROM kavro_pcp.item_tabela_pcp i\n"
                                "  JOIN kavro_ven.produto p ON p.sequencial_produto = i.sequencial_produto\n"
                                " WHERE i.id_item_tabela_pcp = :item AND p.codigo_produto = :codigo"));
        q.paramByName(QStringLiteral("item")).setValue(etiqueta.idItemTabelaPcp);
        q.paramByName(QStringLiteral("codigo")).setAsString(etiqueta.codigoProduto);
        q.open();
        // No row means that the item does not belong to this product code; this check then raises
        // no objection.
        if (q.isEmpty())
            return;
        const QString situacao = q.fieldByName(QStringLiteral("situacao")).asString();
        // The state is tested before the manual production, so a paused item that also has manual
        // entries is reported as paused.
        if (situacao == QLatin1String("P"))
            Reprova(QStringLiteral("Item em Pausa!"), 35);
        else if (situacao == QLatin1String("C"))
            Reprova(QStringLiteral("Item já concluído!"), 35);
        else if (q.fieldByName(QStringLiteral("quantidade_produzida")).asFloat() > 0)
            Reprova(
                QStringLiteral("Operação não permitida! Já existe lançamento de produção manual para este "
                               "produto %1 e OP %2 !")
                    .arg(etiqueta.codigoProduto, numero(etiqueta.idTabelaPcp)),
                18);
    } catch (const std::exception& e) {
        // Unlike the checks that only log a database error, this one refuses the label and shows
        // the error text, in a small font because it can be long.
        Reprova(QString::fromUtf8(e.what()), 12);
    }
}

// An open generic item that this label takes past its programmed amount (with its tolerance) is
// closed; only a raw-material return is refused for it.
void TGeraEtiquetaTesteira::ValidaOrdemGenerica()
{
    try {
        Query q(dataBaseNameThread);
        // The left join keeps an item that has no entries yet, with a count and weight of 0. The
        // allowed amount includes the tolerance as a percentage: 1000 to produce with tolerance 5
        // gives 1050, and a null tolerance adds nothing.
        q.setSql(QStringLiteral(
            "SELECT i.situacao, COUNT(l.id_lote_entrada) AS quantidade, COALESCE(SUM(l.peso), 0) AS peso,\n"
            "       i.quantidade_produzir * (1 + COALESCE(i.tolerancia, 0) / 100.0) AS permitido\n"
            "  FROM kavro_pcp.item_tabela_pcp i\n"
            "  JOIN kavro_ven.produto p ON p.sequencial_produto = i.sequencial_produto\n"
            "  LEFT JOIN kavro_pcp.lote_entrada l ON l.id_tabela_pcp = i.id_tabela_pcp\n"
            "       AND l.id_item_tabela_pcp = i.id_item_tabela_pcp\n"
            " WHERE i.id_tabela_pcp = :ordem AND p.codigo_produto = :codigo AND i.id_item_tabela_pcp = "
            ":item\n"
            " GROUP BY i.situacao, i.quantidade_produzir, i.tolerancia"));
        q.paramByName(QStringLiteral("ordem")).setValue(etiqueta.idTabelaPcp);
        q.paramByName(QStringLiteral("codigo")).setAsString(etiqueta.codigoProduto);
        q.paramByName(QStringLiteral("item")).setValue(etiqueta.idItemTabelaPcp);
        q.open();
        // Only state "A" is measured, so an item in another state is neither updated nor refused
        // here.
        if (q.fieldByName(QStringLiteral("situacao")).asString() != QLatin1String("A"))
            return;
        const bool retorno = etiqueta.etiquetaRetornoMateriaPrima;
        // Adds this label to what is already entered. Products in unit "U" are counted by entries,
        // one for a normal label or qtdEtiquetas for a return; the other units are summed by
        // weight.
        const double total = etiqueta.unidadeMedidaProduto != QLatin1String("U")
            ? q.fieldByName(QStringLiteral("peso")).asFloat()
                + (retorno ? etiqueta.pesoRetornoMateriaPrima : etiqueta.pesoLiquido)
            : q.fieldByName(QStringLiteral("quantidade")).asFloat() + (retorno ? etiqueta.qtdEtiquetas : 1);
        // Reaching the allowed amount exactly keeps the item open. With 1050 allowed and 1040
        // entered, a 10 Kg label leaves it open, while a 15 Kg label makes 1055 and closes it.
        if (q.fieldByName(QStringLiteral("permitido")).asFloat() >= total)
            return;
        // The label that crosses the limit is still accepted unless it is a return. Later labels
        // that find the item in state "C" are stopped by ValidaItemOrdem, which ValidaCamposTela
        // runs before this method.
        Query u(dataBaseNameThread);
        u.setSql(QStringLiteral("UPDATE kavro_pcp.item_tabela_pcp SET situacao = 'C'\n"
                                " WHERE id_item_tabela_pcp = :item AND sequencial_produto = :produto"));
        u.paramByName(QStringLiteral("item")).setValue(etiqueta.idItemTabelaPcp);
        u.paramByName(QStringLiteral("produto")).setAsFloat(etiqueta.sequencialProduto);
        u.execSql();
        if (retorno)
            Reprova(
                QStringLiteral("Peso do retorno Matéria-Prima, ultrapassou o item programado na OP!"), 35);
    } catch (const std::exception& e) {
        // An error in the query or the update is logged and leaves validouEtq as it was. If the
        // update fails, the refusal of a return is not reached either.
        qCWarning(lcEtiqueta) << "generic order item not checked:" << e.what();
    }
}

void TGeraEtiquetaTesteira::ValidaIdioma()
{
    bool numerico = false;
    const double idioma = etiqueta.idIdioma.toDouble(&numerico);
    QVariant descricao;
    // The language goes into the condition text: only a number may.
    if (numerico && !etiqueta.idIdioma.isNull()) {
        // Precision 15 writes whole ids of up to 15 digits without an exponent, which keeps the
        // condition a plain number. The handler may stay empty because descricao is then still
        // null and the test below refuses the label.
        try {
            descricao = BuscaCampo(QStringLiteral("KAVRO_VEN.PRODUTO_PCP"), QStringLiteral("DESCRICAO"),
                QStringLiteral("SEQUENCIAL_PRODUTO"),
                QStringLiteral("ID_IDIOMA = ") + QString::number(idioma, 'g', 15),
                etiqueta.sequencialProduto);
        } catch (const std::exception&) {
        }
    }
    // One refusal covers a null or non-numeric language, a product without a description in that
    // language, and a failed lookup.
    if (descricao.isNull())
        Reprova(QStringLiteral("Idioma não cadastrado para o produto selecionado!"), 20);
}

void TGeraEtiquetaTesteira::ValidaDataFutura()
{
    try {
        Query q(dataBaseNameThread);
        // The limit belongs to the company that owns the product's warehouse, reached through the
        // product's codigo_almoxarifado. A null setting counts as 0 days, which allows production
        // dates up to today.
        q.setSql(QStringLiteral(
            "SELECT COALESCE(p.dias_futuros_estoque, 0) AS dias\n"
            "  FROM kavro_ven.produto pr\n"
            "  JOIN kavro_mat.almoxarifado a ON a.codigo_almoxarifado = pr.codigo_almoxarifado\n"
            "  JOIN kavro_mat.parametro_materiais p ON p.codigo_empresa = a.codigo_empresa\n"
            " WHERE pr.codigo_produto = :codigo"));
        q.paramByName(QStringLiteral("codigo")).setAsString(etiqueta.codigoProduto);
        q.open();
        // Without a warehouse or a materials parameter row there is no limit to apply, so the date
        // is accepted.
        if (q.isEmpty())
            return;
        // The last allowed day is included: on 10 March with 3 days, 13 March passes and 14 March
        // is refused. Whole dates are compared, so the hour of production plays no part.
        const QDate limite = agora_.date().addDays(q.fieldByName(QStringLiteral("dias")).asInteger());
        if (etiqueta.dataProducao.date() <= limite)
            return;
        const auto& formato = platform::Format::instance();
        Reprova(
            QStringLiteral("Data de Produção(%1) inválida!!\rA maior data possível setada nos parâmetros de "
                           "Materiais (parâmetro \"Dias Futuro Estoque\") é %2.\rAltere o parâmetro ou "
                           "modifique a data de produção na Ordem de Produção.")
                .arg(formato.dateToStr(etiqueta.dataProducao.date()), formato.dateToStr(limite)),
            20);
    } catch (const std::exception& e) {
        qCWarning(lcEtiqueta) << "future production date not checked:" << e.what();
    }
}

void TGeraEtiquetaTesteira::ValidaOrdemIniciada()
{
    try {
        Query q(dataBaseNameThread);
        q.setSql(QStringLiteral("SELECT SUBSTR(situacao_tabela_pcp(:id), 1, 30) AS situacao"));
        q.paramByName(QStringLiteral("id")).setValue(etiqueta.idTabelaPcp);
        q.open();
        // The state is text returned by a database function and must match exactly, including
        // case; a change of wording there would refuse every order checked here.
        if (q.fieldByName(QStringLiteral("situacao")).asString() != QLatin1String("Iniciada"))
            Reprova(QStringLiteral("Ordem de Produção não Iniciada pelo Controle de Produção!"), 25);
    } catch (const std::exception& e) {
        qCWarning(lcEtiqueta) << "order start not checked:" << e.what();
    }
}

void TGeraEtiquetaTesteira::ValidaParametroRendimento()
{
    try {
        Query q(dataBaseNameThread);
        // Follows the product through group and family to the family's raw materials, and on to a
        // product made from such a material. The joins are inner, so one missing link anywhere
        // gives 0. COUNT returns a row even then, which is why there is no test for an empty
        // result.
        q.setSql(QStringLiteral("SELECT COUNT(*) AS n\n"
                                "  FROM kavro_ven.produto p\n"
                                "  JOIN kavro_pcp.grupo g ON g.id_grupo = p.id_grupo\n"
                                "  JOIN kavro_pcp.familia f ON f.id_familia = g.id_familia\n"
                                "  JOIN kavro_pcp.familia_materia_prima fm ON fm.id_familia = f.id_familia\n"
                                "  JOIN kavro_mat.material m ON m.codigo_material = fm.codigo_material\n"
                                "  JOIN kavro_ven.produto mp ON mp.codigo_material = m.codigo_material\n"
                                " WHERE p.codigo_produto = :codigo"));
        q.paramByName(QStringLiteral("codigo")).setAsString(etiqueta.codigoProduto);
        q.open();
        if (q.fieldByName(QStringLiteral("n")).asInteger() == 0)
            Reprova(QStringLiteral("Rendimento ativado!!!\rProduto %1 não possui \"parâmetro de rendimento\" "
                                   "cadastrado.\rProcesso abortado!")
                        .arg(platform::Trim(etiqueta.codigoProduto)),
                25);
    } catch (const std::exception& e) {
        qCWarning(lcEtiqueta) << "yield parameter not checked:" << e.what();
    }
}

// Database errors end the label run here.
void TGeraEtiquetaTesteira::ValidaSaldoRastreio()
{
    TRastreioOrigem r;
    CarregaRastreioOrigem(r, etiqueta.idRastreioOrigem.toDouble());
    // The balance is compared with label weights in Kg, so origins kept in another unit are not
    // checked. Case does not matter: "kg" counts too.
    if (r.unidadeMedida.toUpper() != QLatin1String("KG"))
        return;
    // Each kind of label brings its own weight: the returned weight for a return, the net weight
    // otherwise. A weight equal to the balance passes: with 100 Kg left, 100 is accepted and 100.5
    // refused.
    const bool falta = etiqueta.etiquetaRetornoMateriaPrima
        ? r.saldoProduzir < etiqueta.pesoRetornoMateriaPrima
        : etiqueta.pesoLiquido > r.saldoProduzir;
    if (falta)
        Reprova(QStringLiteral(
                    "Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: %1 Kg, Quantidade "
                    "Produzida %2 Kg. Ordem de Recebimento %3 de %4 ID. Rastreio: %5")
                    .arg(decimais(r.pesoRecepcionado, 2, false), decimais(r.pesoProduzido, 2, false),
                        numero(r.idOrdemRecebimento), data(r.dataRecebimento), numero(r.idRastreioOrigem)),
            18);
}

void TGeraEtiquetaTesteira::ValidaSaldoRetorno()
{
    try {
        Query q(dataBaseNameThread);
        // For each production order of this plan, the balance is the weight recorded for the
        // product's piece type less the weight already returned, with missing sums taken as 0. MAX
        // keeps the largest balance, so a return has to fit in one production order rather than in
        // their total.
        q.setSql(QStringLiteral(
            "SELECT MAX(x.saldo_retorno) AS saldo_retorno FROM (\n"
            "  SELECT COALESCE((SELECT SUM(pd.peso) FROM kavro_pec.pesagem_desossa pd\n"
            "                    WHERE pd.id_ordem_producao = op.id_ordem_producao AND pd.tipo_peca = "
            "r.tipo_peca), 0)\n"
            "       - COALESCE((SELECT SUM(e.peso_retorno) FROM kavro_pec.entrada_desossa_retorno e\n"
            "                    WHERE e.id_ordem_producao = op.id_ordem_producao\n"
            "                      AND e.sequencial_produto = r.sequencial_produto), 0) AS saldo_retorno\n"
            "    FROM kavro_pcp.ordem_producao op\n"
            "    JOIN kavro_pcp.tabela_pcp t ON t.id_tabela_pcp = op.id_tabela_pcp\n"
            "    JOIN kavro_pcp.parametros_produto_retorno r ON r.codigo_empresa = t.codigo_empresa\n"
            "         AND r.sequencial_produto = :produto\n"
            "   WHERE op.id_tabela_pcp = :ordem) x"));
        q.paramByName(QStringLiteral("produto")).setAsFloat(etiqueta.sequencialProduto);
        q.paramByName(QStringLiteral("ordem")).setValue(etiqueta.idTabelaPcp);
        q.open();
        const platform::db::Field saldo = q.fieldByName(QStringLiteral("saldo_retorno"));
        // MAX over no rows is null, which happens when the product has no return parameter or the
        // plan has no production order; the return is then not limited.
        if (saldo.isNull() || saldo.asFloat() - etiqueta.pesoRetornoMateriaPrima >= 0)
            return;
        // The message gives the shortfall, not the balance: with 500 Kg recorded, 450 returned and
        // 80 requested, the balance is 50 and 30 Kg is shown.
        Reprova(
            QStringLiteral("Atenção! Não há saldo para realizar o Retorno de Estoque. Para esta operação é "
                           "necessário que exista ao menos %1Kg lançados na Entrada da Produção !")
                .arg(decimais(etiqueta.pesoRetornoMateriaPrima - saldo.asFloat(), 3, true)),
            25);
    } catch (const std::exception& e) {
        qCWarning(lcEtiqueta) << "raw-material return balance not checked:" << e.what();
    }
}
