/*
 * Runs label requests through TGeraEtiquetaTesteira::CriarEtq against a seeded database and checks
 * which messages appear and whether a lot entry was booked. The fixture seeds one order that is
 * open for production and builds a request that passes, and each test then spoils a field or a row
 * to trigger a rule. Database changes last for the whole test, so later steps depend on earlier
 * ones and their order matters. Expected numbers and dates are built with the station's own format
 * settings, and the clock comes from the server.
 */
#include "data/U_KAVRO.h"
#include "labels/TGeraEtiquetaTesteira.h"
#include "platform/Format.h"
#include "tests/labels/BancoEtiqueta.h"

#include <functional>

namespace db = platform::db;

namespace
{

// Order 100 of company 1 with item 1001 of product 101 (kg), lot 5. A label that passes validation
// leaves its lot entry behind, so the test sees the outcome without a printer.
class ValidaEtiquetaTest : public LoteEtiquetaTest
{
protected:
    void SetUp() override
    {
        LoteEtiquetaTest::SetUp();
        exec(QStringLiteral(
            "INSERT INTO kavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa) VALUES (100, 1)"));
        // pedido() asks for lot 5, the number stored here; the unknown-lot case asks for 6.
        exec(QStringLiteral(
            "INSERT INTO kavro_pcp.parametro_lote (id_parametro_lote, numero_lote) VALUES (1, '5')"));
        exec(QStringLiteral(
            "INSERT INTO kavro_mat.almoxarifado (codigo_almoxarifado, codigo_empresa) VALUES (3, 1)"));
        // Two future days make today + 2 the last production date accepted; the cases below test
        // day 2 and day 3.
        exec(QStringLiteral(
            "INSERT INTO kavro_mat.parametro_materiais (codigo_empresa, dias_futuros_estoque) VALUES "
            "(1, 2)"));
        exec(QStringLiteral(
            "INSERT INTO kavro_ven.produto (sequencial_produto, codigo_produto, codigo_almoxarifado, "
            "codigo_unidade_medida) VALUES (1, '101', 3, 'KG')"));
        // 100 to produce with a tolerance of 10 percent gives an allowance of 110, which the
        // generic-order test works against.
        exec(QStringLiteral(
            "INSERT INTO kavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, "
            "sequencial_produto, situacao, quantidade_produzida, quantidade_produzir, tolerancia, "
            "fator_rastreabilidade_desossa) VALUES (1001, 100, 1, 'A', 0, 100, 10, 1)"));
        // Dates in the requests are relative to the server's clock because the expiry rule
        // compares against it; the local clock could differ.
        hoje = DataHoraServidor();
    }
    TEtiqueta pedido() const
    {
        // This baseline must pass on its own, otherwise a case could show a message that its own
        // change did not cause. It is built anew on each call, so changes to one request do not
        // reach the next.
        TEtiqueta e;
        e.validaTesteira = true;
        e.geraLoteEntrada = true;
        // valida() deletes and counts entries by this box number, so a request with another number
        // would always look refused there.
        e.numeroCaixa = QStringLiteral("ISENTO");
        e.qtdEtiquetas = 1;
        e.idTabelaPcp = 100.0;
        e.idItemTabelaPcp = 1001.0;
        e.numeroLote = 5;
        e.codigoProduto = QStringLiteral("101");
        e.sequencialProduto = 1;
        e.qtdPC = 3;
        e.pesoLiquido = 12.5;
        e.idLinhaProducao = 1;
        e.dataProducao = hoje;
        e.dataValidade = hoje.addDays(30);
        return e;
    }
    // Runs the request; the messages shown and whether its first label passed.
    std::pair<QStringList, bool> valida(const TEtiqueta& e)
    {
        // Messages from an earlier run would otherwise be counted as this one's.
        mensagens->clear();
        // Removes what a previous passing run booked, so the count below reflects this run alone.
        // Entries with another box number or none stay, and still weigh in the balances.
        exec(QStringLiteral("DELETE FROM kavro_pcp.lote_entrada WHERE numero_caixa = 'ISENTO'"));
        // The run must succeed even when a rule refuses the label: a refusal shows up as a message
        // and a missing entry, not as a failed run.
        EXPECT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(e)));
        return { mensagens->texts(),
            valor(QStringLiteral("SELECT COUNT(*) FROM kavro_pcp.lote_entrada WHERE numero_caixa = 'ISENTO'"))
                    .toInt()
                > 0 };
    }
    // Joins the parts with the current separator, so dec("13", "000") is 13.000 or 13,000
    // depending on the station.
    static QString dec(const char* inteiro, const char* fracao)
    {
        return QLatin1String(inteiro) + platform::Format::instance().decimalSeparator()
            + QLatin1String(fracao);
    }
    static QString dia(const QDateTime& d) { return platform::Format::instance().dateToStr(d.date()); }

    QDateTime hoje;
};

struct Caso {
    const char* nome;
    // A std::function is needed because some cases capture the fixture to read hoje, which a plain
    // function pointer cannot do.
    std::function<void(TEtiqueta&)> pedido;
    const char* sql; // applied before the case and kept: later cases build on it
    // The full list expected, in order; an empty list means that the label must pass.
    QStringList mensagens;
};

} // namespace

TEST_P(ValidaEtiquetaTest, rulesShowTheFirstFailureAndStopTheLabel)
{
    // The 3 in the text is the piece count set by pedido().
    const QString rastreio = QStringLiteral(
        "Rastreabilidade Ativada para esta OP!\r\rQuantidade de Peças informada (3) ultrapassou a quantidade "
        "restante possível(0) em Relação a Matéria Prima que Entrou na Produção!");
    // The SQL of one case carries into the next: the item goes to P, then C, then back to A with 4
    // produced, then to 0 produced, and later a language row and a history row are added. Moving a
    // case changes the state it meets.
    const Caso casos[] = {
        { "valid", [](TEtiqueta&) {}, nullptr, {} },
        { "screen RE skips the screen rules but not the expiry",
            [&](TEtiqueta& e) {
                // The empty product and the zero pieces would each raise a screen message if those
                // rules ran, so a lone expiry message proves that they were skipped.
                e.operacaoProcessoTela = QStringLiteral("RE");
                e.codigoProduto.clear();
                e.qtdPC = 0;
                // One second in the past is enough to be expired. The expected text formats this
                // same instant, so it stays right if hoje is exactly midnight and the second
                // before falls on the previous day.
                e.dataValidade = hoje.addSecs(-1);
            },
            nullptr, { QStringLiteral("Data de Validade(%1) inválida!!").arg(dia(hoje.addSecs(-1))) } },
        { "order unknown", [](TEtiqueta& e) { e.idTabelaPcp = 999.0; }, nullptr,
            { QStringLiteral("Ordem de Produção não informada!\rÉ necessário Informar!") } },
        { "lot unknown", [](TEtiqueta& e) { e.numeroLote = 6; }, nullptr,
            { QStringLiteral("Informe o Lote!") } },
        { "no product", [](TEtiqueta& e) { e.codigoProduto = QStringLiteral("  "); }, nullptr,
            { QStringLiteral("Informe o Produto!") } },
        { "no pieces wins over the minimum",
            [](TEtiqueta& e) {
                // Zero pieces also falls below the minimum of 2, but only the first failing rule
                // may speak.
                e.qtdPC = 0;
                e.validaQtdMinima = true;
                e.qtdPcMinima = 2;
            },
            nullptr, { QStringLiteral("Informe a Quantidade de Peças!") } },
        { "negative tare",
            [](TEtiqueta& e) {
                e.validaTara = true;
                e.tara = -0.1;
            },
            nullptr, { QStringLiteral("Tara inválida, não pode ser negativa!") } },
        { "zero weight",
            [](TEtiqueta& e) {
                e.validaPeso = true;
                e.pesoLiquido = 0;
            },
            nullptr, { QStringLiteral("Peso inválido!\rPeso 0(zerado)!") } },
        { "below minimum pieces",
            [](TEtiqueta& e) {
                e.validaQtdMinima = true;
                // The request has 3 pieces, under this minimum of 5; the next case puts the same 3
                // over a maximum of 2.
                e.qtdPcMinima = 5;
            },
            nullptr,
            { QStringLiteral(
                "Quantidade inferior à quantidade mínima exigida para cada caixa!\r( Mínimo: 5 )") } },
        { "above maximum pieces",
            [](TEtiqueta& e) {
                e.validaQtdMaxima = true;
                e.qtdPcMaxima = 2;
            },
            nullptr,
            { QStringLiteral(
                "Quantidade superior à quantidade máxima permitida para cada caixa! ( Máximo: 2 )") } },
        { "item paused", [](TEtiqueta&) {}, "UPDATE kavro_pcp.item_tabela_pcp SET situacao = 'P'",
            { QStringLiteral("Item em Pausa!") } },
        { "item concluded", [](TEtiqueta&) {}, "UPDATE kavro_pcp.item_tabela_pcp SET situacao = 'C'",
            { QStringLiteral("Item já concluído!") } },
        { "manual production booked", [](TEtiqueta&) {},
            "UPDATE kavro_pcp.item_tabela_pcp SET situacao = 'A', quantidade_produzida = 4",
            { QStringLiteral(
                "Operação não permitida! Já existe lançamento de produção manual para este produto 101 "
                "e OP 100 !") } },
        { "language missing",
            [](TEtiqueta& e) {
                e.validaIdiomaProduto = true;
                // No row exists yet for language 2. The case's SQL also returns the produced
                // quantity to 0, since the 4 left by the case before would raise the
                // manual-production message.
                e.idIdioma = 2.0;
            },
            "UPDATE kavro_pcp.item_tabela_pcp SET quantidade_produzida = 0",
            { QStringLiteral("Idioma não cadastrado para o produto selecionado!") } },
        { "language present",
            [](TEtiqueta& e) {
                e.validaIdiomaProduto = true;
                // The row added for language 1 remains in place for the cases that follow.
                e.idIdioma = 1.0;
            },
            "INSERT INTO kavro_ven.produto_pcp (sequencial_produto, id_idioma, descricao) VALUES (1, 1, "
            "'CARNE')",
            {} },
        { "language that is no number",
            [](TEtiqueta& e) {
                e.validaIdiomaProduto = true;
                // Language 1 is registered by now, so this text would find a row if it were read
                // as its leading number or as a condition. It must match nothing and give the
                // ordinary message.
                e.idIdioma = QStringLiteral("1 OR 1=1");
            },
            nullptr, { QStringLiteral("Idioma não cadastrado para o produto selecionado!") } },
        { "weight out of range",
            [](TEtiqueta& e) {
                e.validaPesoMinimoMaximo = true;
                // The 12.5 kg of the request lies just under 13; the limits are shown with three
                // decimals.
                e.pesoMinimo = 13;
                e.pesoMaximo = 60;
            },
            nullptr,
            { QStringLiteral("Peso inválido!\rDeve estar entre %1 Kg e %2 Kg")
                    .arg(dec("13", "000"), dec("60", "000")) } },
        { "deboning-table line without factory code",
            [](TEtiqueta& e) {
                e.origemProcessoLinha = QStringLiteral("T");
                e.imprimeCodigoFabricaCodBar = true;
                e.idTabelaPcp = 999.0; // the screen rules are not this line's
            },
            nullptr,
            { QStringLiteral(
                "É necessário parametrizar o Código de Fábrica no Cadastro de Linhas de Produção! Linha "
                "código => 1") } },
        { "production date beyond the future-stock days",
            [&](TEtiqueta& e) {
                e.validarDataValidade = true;
                // Today + 3 is one day past the limit, and the message gives both the refused date
                // and the last allowed one.
                e.dataProducao = hoje.addDays(3);
            },
            nullptr,
            { QStringLiteral(
                "Data de Produção(%1) inválida!!\rA maior data possível setada nos parâmetros de "
                "Materiais (parâmetro \"Dias Futuro Estoque\") é %2.\rAltere o parâmetro ou modifique a "
                "data de produção na Ordem de Produção.")
                    .arg(dia(hoje.addDays(3)), dia(hoje.addDays(2))) } },
        { "production date on the last allowed day",
            [&](TEtiqueta& e) {
                e.validarDataValidade = true;
                // The limit itself is allowed: today + 2 passes with no message.
                e.dataProducao = hoje.addDays(2);
            },
            nullptr, {} },
        { "yield control on a deboning line: order not started",
            [](TEtiqueta& e) {
                e.utilizaRendimento = true;
                // Order 100 has no history row at this point, which is what makes it count as not
                // started.
                e.origemProcessoLinha = QStringLiteral("D");
            },
            nullptr, { QStringLiteral("Ordem de Produção não Iniciada pelo Controle de Produção!") } },
        { "yield control: product without yield parameter",
            [](TEtiqueta& e) {
                e.utilizaRendimento = true;
                e.origemProcessoLinha = QStringLiteral("D");
                // The history row inserted by this case gets the order past the not-started rule,
                // so the check reaches the missing yield parameter.
                e.producao = 1;
            },
            "INSERT INTO kavro_pcp.historico_horas_tabela_pcp (id_historico_horas_tabela_pcp, id_tabela_pcp, "
            "situacao) VALUES (1, 100, 'A')",
            { QStringLiteral("Rendimento ativado!!!\rProduto 101 não possui \"parâmetro de rendimento\" "
                             "cadastrado.\rProcesso abortado!") } },
        { "traced pieces above what entered", [](TEtiqueta& e) { e.validaPcPrdRastreabilidade = true; },
            nullptr, { rastreio } },
    };
    for (const Caso& c : casos) {
        // A null statement leaves the database as the previous case left it.
        if (c.sql)
            exec(QLatin1String(c.sql));
        TEtiqueta e = pedido();
        c.pedido(e);
        const auto [textos, passou] = valida(e);
        // Comparing whole lists also catches an extra message after the expected one, so this
        // checks that validation stops at the first failure.
        EXPECT_EQ(textos, c.mensagens) << c.nome;
        EXPECT_EQ(passou, c.mensagens.isEmpty()) << c.nome;
    }
}

TEST_P(ValidaEtiquetaTest, expiryIsComparedWithTheServerClockToTheSecond)
{
    TEtiqueta e = pedido();
    // Midnight today has already passed unless SetUp read the clock at exactly 00:00, the one time
    // the label is expected to pass. A comparison by date alone would wrongly accept it at any
    // hour.
    e.dataValidade = QDateTime(hoje.date(), QTime(0, 0));
    const bool meiaNoite = hoje.time() == QTime(0, 0);
    EXPECT_EQ(valida(e).second, meiaNoite);
    // Two minutes ahead leaves time for the run to finish before the label expires.
    e.dataValidade = hoje.addSecs(120);
    EXPECT_TRUE(valida(e).second);
}

TEST_P(ValidaEtiquetaTest, genericItemIsClosedWhenThisLabelPassesItsAllowance)
{
    // Starts the item at 104 of its 110 allowance. The row has no box number, so valida() does not
    // delete it later.
    exec(QStringLiteral(
        "INSERT INTO kavro_pcp.lote_entrada (id_lote_entrada, id_tabela_pcp, id_item_tabela_pcp, "
        "peso) VALUES (-1, 100, 1001, 104)"));
    const struct {
        const char* nome;
        const char* unidade;
        double peso;
        const char* situacao;
    } casos[] = {
        { "104 + 6 stays within 100 + 10%", "KG", 6, "A" },
        // The first label left 110 booked.
        { "110 + 0.5 passes it", "KG", 0.5, "C" },
        // By count: three lot entries + 1, far within 110.
        { "a unit product counts the label as one", "U", 500, "A" },
    };
    for (const auto& c : casos) {
        // The 0.5 kg case closes the item, and a closed item would refuse the case after it.
        exec(QStringLiteral("UPDATE kavro_pcp.item_tabela_pcp SET situacao = 'A'"));
        TEtiqueta e = pedido();
        // The box numbers come out as GKG6, GKG0.5 and GU500. Each case's entry stays booked,
        // which is how 104 + 6 becomes the 110 that the second case starts from.
        e.numeroCaixa = QStringLiteral("G") + QString::fromLatin1(c.unidade) + QString::number(c.peso);
        e.OrdemProducaoGenerica = true;
        e.unidadeMedidaProduto = QLatin1String(c.unidade);
        e.pesoLiquido = c.peso;
        e.idItemTabelaPcp = 1001.0;
        // Stops the test on failure, because the later cases count on the entry booked here.
        ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(e)));
        EXPECT_TRUE(mensagens->texts().isEmpty()) << c.nome;
        EXPECT_EQ(valor(QStringLiteral("SELECT situacao FROM kavro_pcp.item_tabela_pcp")).toString(),
            QLatin1String(c.situacao))
            << c.nome;
    }
    // A unit item at its count is closed, and a raw-material return onto it is refused.
    exec(QStringLiteral(
        "UPDATE kavro_pcp.item_tabela_pcp SET situacao = 'A', quantidade_produzir = 3, tolerancia = 0"));
    TEtiqueta e = pedido();
    e.OrdemProducaoGenerica = true;
    e.unidadeMedidaProduto = QStringLiteral("U");
    e.etiquetaRetornoMateriaPrima = true;
    // Two labels are requested but one message is expected, so the refused return must end the run
    // before the second label.
    e.qtdEtiquetas = 2;
    const auto [textos, passou] = valida(e);
    EXPECT_EQ(textos,
        QStringList {
            QStringLiteral("Peso do retorno Matéria-Prima, ultrapassou o item programado na OP!") });
    EXPECT_FALSE(passou);
    // The item is closed although the label itself was refused.
    EXPECT_EQ(valor(QStringLiteral("SELECT situacao FROM kavro_pcp.item_tabela_pcp")).toString(),
        QStringLiteral("C"));
}

TEST_P(ValidaEtiquetaTest, tracedReceiptAndReturnBalances)
{
    // The date is bound as a typed parameter. With day 1 and month 12, a swapped day and month
    // would show in the message, which expects 01/12/2026.
    exec(QStringLiteral(
             "INSERT INTO kavro_ven.recepcao_produto (id_recepcao_produto, data_recepcao) VALUES (60, "
             ":d)"),
        { { "D", { db::ParamType::Date, QDate(2026, 12, 1) } } });
    exec(QStringLiteral("INSERT INTO kavro_pcp.recepcao_item_rastreado (id_recepcao_item_rastreado, "
                        "id_recepcao_produto, sequencial_produto) VALUES (70, 60, 1)"));
    // The first row is 20 kg received and the second is 8 kg produced by order 100, so 12 kg
    // remain to be produced.
    exec(QStringLiteral(
        "INSERT INTO kavro_pcp.lote_entrada (id_lote_entrada, id_rastreio_origem, "
        "id_item_recepcao_produto, id_tabela_pcp, peso) VALUES (-1, 70, 1, NULL, 20), (-2, 70, NULL, "
        "100, 8)"));
    TEtiqueta e = pedido();
    e.idRastreioOrigem = 70.0;
    const QString falta
        = QStringLiteral("Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: %1 Kg, "
                         "Quantidade Produzida %2 Kg. Ordem de Recebimento 60 de 01/12/2026 ID. "
                         "Rastreio: 70")
              .arg(dec("20", "00"), dec("8", "00"));
    // 12.5 kg exceeds the remaining 12, so the label is refused; the message quotes the totals of
    // 20 and 8, not the balance.
    EXPECT_EQ(valida(e).first, QStringList { falta });
    // Exactly the remaining 12 kg is allowed. The next valida() call deletes this entry, so it
    // does not use up the balance for later steps.
    e.pesoLiquido = 12;
    EXPECT_EQ(valida(e).first, QStringList());
    // Only kilograms are weighed against the receipt.
    exec(QStringLiteral("UPDATE kavro_ven.produto SET codigo_unidade_medida = 'UN'"));
    // 50 is far above the 12 left, so an empty message list shows that the balance was not applied
    // to this unit.
    e.pesoLiquido = 50;
    EXPECT_EQ(valida(e).first, QStringList());

    // A return needs its weight still on the order's deboning entry; that rule runs after any failure
    // and a failed return ends the run.
    exec(QStringLiteral("INSERT INTO kavro_pcp.parametros_produto_retorno (id_parametros_produto_retorno, "
                        "codigo_empresa, sequencial_produto, tipo_peca) VALUES (1, 1, 1, 'DI')"));
    exec(QStringLiteral(
        "INSERT INTO kavro_pcp.ordem_producao (id_ordem_producao, id_tabela_pcp) VALUES (500, 100)"));
    // Only the DI rows match the piece type set for the product, so 5 + 5 = 10 counts and the 50
    // of type XX does not.
    exec(QStringLiteral(
        "INSERT INTO kavro_pec.pesagem_desossa (id_pesagem_desossa, id_ordem_producao, tipo_peca, "
        "peso) VALUES (1, 500, 'DI', 5), (2, 500, 'DI', 5), (3, 500, 'XX', 50)"));
    // 1 kg has already been returned, which leaves 9 of the 10 available.
    exec(QStringLiteral("INSERT INTO kavro_pec.entrada_desossa_retorno (id_entrada_desossa_retorno, "
                        "id_ordem_producao, sequencial_produto, peso_retorno) VALUES (1, 500, 1, 1)"));
    // Starts from a new request, which drops the traced receipt and the 50 kg set above.
    e = pedido();
    e.etiquetaRetornoMateriaPrima = true;
    // Returning 11.5 with 9 available falls short by 2.5, the amount that the message asks for.
    e.pesoRetornoMateriaPrima = 11.5;
    e.qtdEtiquetas = 2;
    const auto [textos, passou] = valida(e);
    // Both messages appear, in this order and only once, although two labels were requested.
    EXPECT_EQ(textos,
        (QStringList { QStringLiteral("Ordem de Produção não Iniciada pelo Controle de Produção!"),
            QStringLiteral(
                "Atenção! Não há saldo para realizar o Retorno de Estoque. Para esta operação é necessário "
                "que exista ao menos %1Kg lançados na Entrada da Produção !")
                .arg(dec("2", "500")) }));
    EXPECT_FALSE(passou);
}

// The seed statements and case SQL run on both databases, so any new statement must be valid in
// each.
INSTANTIATE_TEST_SUITE_P(Backends, ValidaEtiquetaTest,
    ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
    testsupport::backendName);
