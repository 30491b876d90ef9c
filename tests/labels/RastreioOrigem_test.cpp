/*
 * Checks the balance computed for a traced receipt item by loading it from seeded rows and
 * comparing each total. One structure is loaded twice, first for a counted receipt and then for an
 * ignored one, so the second load also shows that old values are cleared. The suite is
 * parameterized and runs the same SQL on SQLite and PostgreSQL.
 */
#include "labels/U_EtiquetaZPL.h"
#include "tests/labels/BancoEtiqueta.h"

namespace
{

class RastreioOrigemTest : public BancoEtiquetaTest
{
};

} // namespace

TEST_P(RastreioOrigemTest, balanceIsReceivedMinusProducedOfTheTracedItem)
{
    exec(QStringLiteral(
        "INSERT INTO kavro_ven.produto (sequencial_produto, codigo_produto, codigo_unidade_medida) "
        "VALUES (9, 'P9', 'KG')"));
    exec(QStringLiteral("INSERT INTO kavro_ven.recepcao_produto (id_recepcao_produto, data_recepcao) "
                        "VALUES (50, '2026-03-07 06:00:00')"));
    // Items 70 and 71 share receipt and product and differ only in ignorar_recepcao, so that flag
    // alone explains their different results.
    exec(QStringLiteral(
        "INSERT INTO kavro_pcp.recepcao_item_rastreado (id_recepcao_item_rastreado, "
        "id_recepcao_produto, sequencial_produto, ignorar_recepcao) VALUES (70, 50, 9, 0), (71, 50, 9, 1)"));
    // Received 100 + 20; produced 30 (an order, no return); a return and a row without order are neither.
    exec(QStringLiteral("INSERT INTO kavro_pcp.lote_entrada (id_lote_entrada, peso, id_rastreio_origem, "
                        "id_item_recepcao_produto, "
                        "id_tabela_pcp, id_item_lote_devolucao) VALUES (1, 100, 70, 1, NULL, NULL), (2, 20, "
                        "70, 2, NULL, NULL), "
                        "(3, 30, 70, NULL, 5, NULL), (4, 8, 70, NULL, 5, 3), (5, 4, 70, NULL, NULL, NULL), "
                        "(6, 50, 71, 1, NULL, NULL)"));

    TRastreioOrigem r;
    CarregaRastreioOrigem(r, 70);
    EXPECT_EQ(r.idOrdemRecebimento, 50);
    EXPECT_EQ(r.idRastreioOrigem, 70);
    EXPECT_EQ(r.dataRecebimento, QDateTime(QDate(2026, 3, 7), QTime(6, 0)));
    EXPECT_EQ(r.pesoRecepcionado, 120);
    EXPECT_EQ(r.pesoProduzido, 30);
    EXPECT_EQ(r.saldoProduzir, 90);
    EXPECT_EQ(r.unidadeMedida, QStringLiteral("KG"));

    // Item 71 does have a received entry of 50, yet it must count as 0. As r still holds 120, 90
    // and KG, the call has to overwrite them.
    CarregaRastreioOrigem(r, 71); // ignored receipt: nothing
    EXPECT_EQ(r.pesoRecepcionado, 0);
    EXPECT_EQ(r.saldoProduzir, 0);
    EXPECT_EQ(r.unidadeMedida, QString());
}

INSTANTIATE_TEST_SUITE_P(Backends, RastreioOrigemTest,
    ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
    testsupport::backendName);
