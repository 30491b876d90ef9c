/*
 * Follows what a label run writes to the database around the print: the lot entry, its slaughter
 * lots, the production record, the shelf slot, the lot account and the printed marks of slaughter
 * records. A request from pedido goes through TGeraEtiquetaTesteira::CriarEtq, and the tables are
 * queried once espera reports the end. The layout in the request decides whether the label
 * succeeds, so the same steps can be checked both as kept and as undone. An entry that was already
 * committed when its label fails is removed and filed as not printed. Steps before the print can
 * fail too, and then no label goes out.
 */
#include "data/U_KAVRO.h"
#include "labels/TGeraEtiquetaTesteira.h"
#include "platform/Text.h"
#include "platform/db/Query.h"
#include "tests/labels/BancoEtiqueta.h"
#include "tests/support/RawPrinterListener.h"

namespace db = platform::db;

namespace
{

// Lot entries written by label runs: layout 10 prints the box number, layout 20 (an export layout)
// finds no row, so its label fails.
class LoteEntradaTest : public LoteEtiquetaTest
{
protected:
    void SetUp() override
    {
        LoteEtiquetaTest::SetUp();
        // Layout 10 is a template layout (novo_layout 1) and needs no table to give its one row.
        // The other is of the export kind (novo_layout 0), and its condition 1 = 0 keeps it empty
        // whatever the lot table contains.
        exec(QStringLiteral(
            "INSERT INTO kavro_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout, "
            "layout_etiqueta) "
            "VALUES (10, 'ZPL', 'SELECT CAST(:NUMERO_CAIXA AS varchar(30)) AS CAIXA', 1, 1, "
            "'^XA<<CAIXA>>^XZ'), "
            "(20, 'EXP', 'SELECT numero_caixa AS A FROM kavro_pcp.lote_entrada WHERE numero_caixa = "
            ":NUMERO_CAIXA AND 1 = 0', 1, 0, NULL)"));
        // Material 1 belongs to warehouse 3, and product 1 refers to that material. This chain is
        // where the 3 in the lot account row comes from later on.
        exec(QStringLiteral(
            "INSERT INTO kavro_mat.material (codigo_material, codigo_almoxarifado) VALUES (1, 3)"));
        exec(QStringLiteral(
            "INSERT INTO kavro_ven.produto (sequencial_produto, codigo_produto, codigo_material) "
            "VALUES (1, '101', 1)"));
    }
    // The basic request creates a lot entry and prints on the listener. Tests that compare the box
    // number set their own, and those that need a failing label change the layout to 20.
    TEtiqueta pedido(int quantidade = 1)
    {
        TEtiqueta e;
        e.imprimeTesteira = true;
        e.geraLoteEntrada = true;
        e.numeroCaixa = QStringLiteral("ISENTO");
        e.qtdEtiquetas = quantidade;
        e.idLayoutImpressao = 10;
        e.portaImpressora = QString::fromLatin1(impressora.address());
        e.sequencialProduto = 1;
        e.pesoLiquido = 12.5;
        return e;
    }
    // Turns each row into one comma separated text. Numbers pass through double with up to 15
    // digits, so 12.5 and 100 read the same whichever numeric type the backend returns, and null
    // stays visible as a word. A text column would come out as 0; texto is meant for those.
    QStringList linhas(const QString& sql)
    {
        QStringList s;
        for (const auto& linha : exec(sql).rows) {
            QStringList campos;
            for (const QVariant& v : linha)
                campos << (v.isNull() ? QStringLiteral("null") : QString::number(v.toDouble(), 'g', 15));
            s << campos.join(QLatin1Char(','));
        }
        return s;
    }
    QString texto(const QString& sql) { return valor(sql).toString(); }

    testsupport::RawPrinterListener impressora;
};

} // namespace

TEST_P(LoteEntradaTest, everyLabelGetsItsLotEntryAndOnlyTheFirstTheSlaughterLots)
{
    exec(QStringLiteral("INSERT INTO kavro_pcp.etiqueta_interna (id_etiqueta_interna) VALUES (40), (41)"));
    db::Query internas;
    internas.setSql(QStringLiteral("SELECT id_etiqueta_interna AS ID, id_lote_entrada FROM "
                                   "kavro_pcp.etiqueta_interna ORDER BY id_etiqueta_interna"));
    // The query is opened before the run and handed over by pointer, as a screen showing the
    // internal labels would do. It has to live until the run is over, and its contents are checked
    // at the end.
    internas.open();

    auto* lotes = new TListaLoteAbate;
    // Lot 7 comes twice, with 2 and 1 pieces. It has to end up as a single row with 3 pieces, next
    // to the 3 of lot 8.
    for (auto [lote, pecas] : std::initializer_list<std::pair<int, int>> { { 7, 2 }, { 8, 3 }, { 7, 1 } })
        lotes->emplace_back(QString::number(lote), std::make_unique<TLoteAbate>(TLoteAbate { lote, pecas }));
    TEtiqueta e = pedido(2);
    e.numeroCaixa = QStringLiteral("000123");
    e.geraProducaoAutomatica = true;
    e.atualizaLoteAbate = 1;
    e.listaLoteAbate = lotes;
    e.Q_EtiquetaInterna = &internas;
    e.PreEtiquetasLeitura = QStringLiteral("R1");
    e.PreEtiquetaQtdePecas = 3;
    e.qtdPC = 3;
    e.dataProducao = QDateTime(QDate(2026, 12, 15), QTime(10, 30));
    e.idTabelaPcp = 100.0;
    e.idProcesso = 5;
    // A zero origin means there is none: it is expected in the table as null, not as 0.
    e.idRastreioOrigem = 0.0;
    e.tipoEmbalagem = 2.0;
    ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(e)));
    ASSERT_EQ(impressora.waitForJobs(2).size(), 2);
    EXPECT_TRUE(mensagens->texts().isEmpty()) << mensagens->texts().join('|').toStdString();

    const QStringList entradas = linhas(QStringLiteral(
        "SELECT id_lote_entrada, producao, peso, quantidade, tipo_embalagem, id_tabela_pcp, id_processo, "
        "peso_padrao_real, id_rastreio_origem FROM kavro_pcp.lote_entrada ORDER BY id_lote_entrada"));
    // The rows are indexed right below, so a wrong count has to stop the test here.
    ASSERT_EQ(entradas.size(), 2);
    // The ids are given out during the run, so the expectations that follow are built from the ids
    // found.
    const QString primeira = entradas[0].section(QLatin1Char(','), 0, 0);
    const QString segunda = entradas[1].section(QLatin1Char(','), 0, 0);
    // In column order: production 1, weight 12.5, 3 pieces, packaging 2, table 100, process 5,
    // then null for the real standard weight, which the request does not set, and for the zero
    // origin.
    EXPECT_EQ(entradas[0].section(QLatin1Char(','), 1), QStringLiteral("1,12.5,3,2,100,5,null,null"));
    EXPECT_EQ(texto(QStringLiteral("SELECT numero_caixa FROM kavro_pcp.lote_entrada WHERE id_lote_entrada = ")
                  + primeira),
        QStringLiteral("000123"));
    // Just the date is compared, which leaves the backends free to write the time part
    // differently.
    EXPECT_TRUE(
        texto(QStringLiteral("SELECT data_producao FROM kavro_pcp.lote_entrada WHERE id_lote_entrada = ")
            + primeira)
            .startsWith(QStringLiteral("2026-12-15")));
    // The number in the request belongs to the first label. The second must get another one, or
    // two boxes would share a number.
    EXPECT_NE(texto(QStringLiteral("SELECT numero_caixa FROM kavro_pcp.lote_entrada WHERE id_lote_entrada = ")
                  + segunda),
        QStringLiteral("000123"));

    // Both rows point at the first entry. Linking the lots to the second label as well would count
    // the same pieces twice.
    EXPECT_EQ(linhas(QStringLiteral("SELECT id_lote_entrada, id_lote_abate, quantidade_peca FROM "
                                    "kavro_pcp.lote_entrada_lote_abate ORDER BY id_lote_abate")),
        (QStringList { primeira + QStringLiteral(",7,3"), primeira + QStringLiteral(",8,3") }));
    EXPECT_EQ(
        linhas(QStringLiteral("SELECT id_lote_entrada, origem_automatica FROM kavro_pcp.producao_automatica "
                              "ORDER BY id_producao_automatica")),
        (QStringList { primeira + QStringLiteral(",0"), segunda + QStringLiteral(",0") }));
    // MIN and MAX reduce the two production rows to one text. It is built from the reading R1, the
    // 3 pieces as 03 and the weight of 12.5 as 12500g.
    EXPECT_EQ(texto(QStringLiteral(
                  "SELECT MIN(string_plc) || '|' || MAX(mensagem_erro) FROM kavro_pcp.producao_automatica")),
        QStringLiteral("R1%03%12500g|Gerado Lote Entrada (Saída de Produção)"));
    // Each label links the internal labels again, so they end with the last lot entry.
    EXPECT_EQ(linhas(QStringLiteral("SELECT DISTINCT id_lote_entrada FROM kavro_pcp.etiqueta_interna")),
        QStringList { segunda });
    // The caller's query must still be open after the run and already show the new link, so it has
    // been read again rather than left with its old rows.
    EXPECT_TRUE(internas.active());
    EXPECT_EQ(internas.fieldByName(QStringLiteral("id_lote_entrada")).asString(), segunda);
}

TEST_P(LoteEntradaTest, failedPrintUndoesLotEntryShelfSlotAndReprocessing)
{
    // Entry 50 is the earlier box that the new one replaces. Its weight, product and movement
    // values turn up again in the lot account once a label succeeds.
    exec(QStringLiteral(
        "INSERT INTO kavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, "
        "peso, tipo_movimento, especie_movimento) VALUES (50, '000050', 1, 10, 2, 'REP')"));
    // The negative id keeps this row apart from those added by the runs, which the last checks
    // select with id > 0.
    exec(QStringLiteral("INSERT INTO kavro_pcp.conta_corrente_lote (id_conta_corrente_lote, id_lote_entrada, "
                        "data_criacao) VALUES (-1, 50, :ontem)"),
        { { "ONTEM", { db::ParamType::DateTime, QDateTime::currentDateTime().addDays(-1) } } });
    exec(QStringLiteral("INSERT INTO kavro_pcp.prateleira (id_prateleira, numero_prateleira, corredor, "
                        "sequencial_produto) VALUES (1, 1, 1, 1)"));
    exec(QStringLiteral(
        "INSERT INTO kavro_pcp.item_prateleira (id_item_prateleira, id_prateleira, ordem) VALUES "
        "(11, 1, 1), (12, 1, 2)"));

    TEtiqueta e = pedido();
    e.numeroCaixa = QStringLiteral("000124");
    // Layout 20 makes the label fail after the entry, the shelf slot and the reprocessing have
    // been written, so all three have to be taken back.
    e.idLayoutImpressao = 20;
    e.atualizaPrateleira = true;
    e.tipoPrateleira = QStringLiteral("P");
    e.reprocessamento = 1;
    e.idLoteAnteriorRep = 50.0;
    ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(e)));

    // The new entry is gone, and the earlier box is back to neither reprocessed nor cancelled.
    EXPECT_EQ(linhas(QStringLiteral(
                  "SELECT id_lote_entrada, reprocessamento, cancelado FROM kavro_pcp.lote_entrada")),
        QStringList { "50,0,0" });
    // The movement booked for the earlier box is removed, while the row that was there before the
    // run stays.
    EXPECT_EQ(linhas(QStringLiteral("SELECT id_conta_corrente_lote FROM kavro_pcp.conta_corrente_lote")),
        QStringList { "-1" });
    // Both slots are free again, so the next box can use them.
    EXPECT_EQ(linhas(QStringLiteral(
                  "SELECT COUNT(*) FROM kavro_pcp.item_prateleira WHERE id_lote_entrada IS NOT NULL")),
        QStringList { "0" });
    // The removed entry leaves a trace with its box number and a reason, whose code at the start
    // names the step that failed: 02- for the print.
    EXPECT_EQ(texto(QStringLiteral("SELECT numero_caixa FROM kavro_pcp.lote_entrada_nao_impresso")),
        QStringLiteral("000124"));
    EXPECT_TRUE(
        texto(QStringLiteral("SELECT motivo FROM kavro_pcp.lote_entrada_nao_impresso")).startsWith("02-"));
    // The undo puts the database in a cancelling state, and that state must be off again when the
    // run ends.
    EXPECT_EQ(valor(QStringLiteral("SELECT get_cancelando_impressao()")).toInt(), 0);

    // The reprocessed box had been cancelled and booked into the lot account while the label ran.
    exec(QStringLiteral("DELETE FROM kavro_pcp.lote_entrada_nao_impresso"));
    // The same request now prints, so the reprocessing stays and its effect can be read.
    e.idLayoutImpressao = 10;
    e.atualizaPrateleira = false;
    ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(e)));
    EXPECT_EQ(linhas(QStringLiteral("SELECT reprocessamento, cancelado FROM kavro_pcp.lote_entrada WHERE "
                                    "id_lote_entrada = 50")),
        QStringList { "1,1" });
    // Entry 50 leaves the stock: product 1, warehouse 3 through material 1, and the weight of 10
    // from the earlier box, not the 12.5 of the new one. The origin is the entry itself, movement
    // type 2 is as it was stored, and it is not a reversal.
    EXPECT_EQ(linhas(QStringLiteral(
                  "SELECT id_lote_entrada, sequencial_produto, codigo_almoxarifado, peso, "
                  "id_lote_entrada_origem, tipo_movimento, estorno FROM kavro_pcp.conta_corrente_lote "
                  "WHERE id_conta_corrente_lote > 0")),
        QStringList { "50,1,3,10,50,2,0" });
    // S is the direction of the movement, and REP is the kind that entry 50 was stored with.
    EXPECT_EQ(
        texto(QStringLiteral("SELECT entrada || especie_movimento FROM kavro_pcp.conta_corrente_lote WHERE "
                             "id_conta_corrente_lote > 0")),
        QStringLiteral("SREP"));
}

TEST_P(LoteEntradaTest, shelfSlotIsTheNextPositionUntilAShelfIsFull)
{
    // Shelves 1 and 2 (A and B in the texts) belong to the product and have three slots each. In
    // the first case slots 1 and 2 of A are taken, so 13 is next. In the second A's top slot is
    // taken, the lowest free ones are 11 and 22, and B wins because aisle 0 comes before 1. In the
    // third B has nothing free and A offers 12.
    const struct {
        const char* caso;
        const char* ocupadas; // slot ids already holding a box
        const char* corredorB;
        int esperada;
    } casos[] = {
        { "no shelf full: position 3 on the first shelf", "11, 12", "1", 13 },
        { "A full at its top slot: each shelf's lowest free, first by aisle", "12, 13, 21", "0", 22 },
        { "B full, same aisle: A's lowest free wins by shelf number", "21, 22, 23, 11", "1", 12 },
    };
    for (const auto& c : casos) {
        // The cases share one database, so shelves, slots and entries are cleared to keep one case
        // from filling slots for the next.
        exec(QStringLiteral("DELETE FROM kavro_pcp.prateleira"));
        exec(QStringLiteral("DELETE FROM kavro_pcp.item_prateleira"));
        exec(QStringLiteral("DELETE FROM kavro_pcp.lote_entrada"));
        exec(QStringLiteral(
            "INSERT INTO kavro_pcp.prateleira (id_prateleira, numero_prateleira, corredor, "
            "sequencial_produto) VALUES (1, 1, 1, 1), (2, 2, %1, 1), (3, 3, 0, 2), (4, 4, 0, NULL)")
                 .arg(QLatin1String(c.corredorB)));
        exec(QStringLiteral(
            "INSERT INTO kavro_pcp.item_prateleira (id_item_prateleira, id_prateleira, ordem) VALUES "
            "(11, 1, 1), (12, 1, 2), (13, 1, 3), (21, 2, 1), (22, 2, 2), (23, 2, 3), (31, 3, 1), "
            "(41, 4, 1)"));
        // No lot entry has the id 9, so the join in the check below skips these slots and returns
        // just the one taken by the run.
        exec(QStringLiteral(
            "UPDATE kavro_pcp.item_prateleira SET id_lote_entrada = 9 WHERE id_item_prateleira IN (%1)")
                 .arg(QLatin1String(c.ocupadas)));
        TEtiqueta e = pedido();
        // No label is needed here: the entry and its slot are written even when the request prints
        // nothing.
        e.imprimeTesteira = false;
        e.numeroCaixa = QStringLiteral("000200");
        e.atualizaPrateleira = true;
        e.tipoPrateleira = QStringLiteral("P");
        ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(e)));
        EXPECT_EQ(linhas(QStringLiteral("SELECT i.id_item_prateleira FROM kavro_pcp.item_prateleira i JOIN "
                                        "kavro_pcp.lote_entrada l ON l.id_lote_entrada = i.id_lote_entrada")),
            QStringList { QString::number(c.esperada) })
            << c.caso;
    }
    // General shelves are those without a product; an unknown kind takes no slot.
    for (const auto& [tipo, esperada] :
        std::initializer_list<std::pair<const char*, const char*>> { { "A", "41" }, { "X", "" } }) {
        // Freeing all slots means that any slot found occupied afterwards was taken by this run.
        exec(QStringLiteral("UPDATE kavro_pcp.item_prateleira SET id_lote_entrada = NULL"));
        TEtiqueta e = pedido();
        e.imprimeTesteira = false;
        e.numeroCaixa = QStringLiteral("000300");
        e.atualizaPrateleira = true;
        e.tipoPrateleira = QLatin1String(tipo);
        ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(e)));
        // Joining the list turns "no slot" into an empty text, which lets the unknown kind X be
        // compared like the other.
        EXPECT_EQ(linhas(QStringLiteral("SELECT id_item_prateleira FROM kavro_pcp.item_prateleira WHERE "
                                        "id_lote_entrada IS NOT NULL"))
                      .join(QString()),
            QLatin1String(esperada))
            << tipo;
    }
}

TEST_P(LoteEntradaTest, aFailingFollowUpTellsTheOperatorUndoesTheEntryAndEndsTheRun)
{
    const struct {
        const char* tabela;
        const char* motivo;
    } casos[] = {
        // The lot entries' triggers (the production summary) read the production records: the
        // case without them comes last.
        { "kavro_pcp.lote_entrada_lote_abate", "06-" },
        { "kavro_pcp.producao_automatica", "05-" },
    };
    for (const auto& c : casos) {
        // A missing table makes the follow-up step fail. It is not created again, so the second
        // case runs with both tables gone and must fail at the production record first.
        exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(c.tabela)));
        mensagens->clear();
        auto* lotes = new TListaLoteAbate;
        lotes->emplace_back(QStringLiteral("7"), std::make_unique<TLoteAbate>(TLoteAbate { 7, 2 }));
        // Two labels are asked for, but the single message expected below shows that the run stops
        // at the first.
        TEtiqueta e = pedido(2);
        // The production record is requested just in its own case; otherwise the first case would
        // exercise that step too.
        e.geraProducaoAutomatica = QLatin1String(c.motivo) == QLatin1String("05-");
        e.atualizaLoteAbate = 1;
        e.listaLoteAbate = lotes;
        ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(e)));

        const QStringList textos = mensagens->texts();
        ASSERT_EQ(textos.size(), 1) << c.tabela;
        EXPECT_TRUE(textos[0].startsWith(QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r")))
            << c.tabela;
        EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM kavro_pcp.lote_entrada")).toInt(), 0)
            << c.tabela;
        // A follow-up of the lot entry's own unit takes the entry with it: there is nothing to file
        // as not printed. A later step undoes an entry that was committed, and files it.
        const bool naMesmaUnidade = QLatin1String(c.motivo) == QLatin1String("05-");
        EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM kavro_pcp.lote_entrada_nao_impresso")).toInt(),
            naMesmaUnidade ? 0 : 1)
            << c.tabela;
        if (!naMesmaUnidade) {
            EXPECT_TRUE(texto(QStringLiteral("SELECT motivo FROM kavro_pcp.lote_entrada_nao_impresso"))
                            .startsWith(QLatin1String(c.motivo)))
                << c.tabela;
        }
        // The first case files an entry and the second must file none, so the table is emptied in
        // between.
        exec(QStringLiteral("DELETE FROM kavro_pcp.lote_entrada_nao_impresso"));
    }
    // Both failures come before the print, so the listener has received nothing although layout 10
    // itself is in order.
    EXPECT_TRUE(impressora.waitForJobs(0).isEmpty());
}

TEST_P(LoteEntradaTest, slaughterRecordsOfTheTagAreMarkedPrintedOrSecondCopy)
{
    const QDate abate(2026, 12, 10);
    // One record matches and is unprinted, one matches and is already printed, and the other three
    // each miss on one point: the tag's beginning (ABCX), the day of slaughter, or the company.
    exec(QStringLiteral(
             "INSERT INTO kavro_pec.registro_abate (id_registro_abate, cracha, data_abate, codigo_empresa, "
             "imprimiu) VALUES (1, 'ABCD01', :d, 1, NULL), (2, 'ABCD02', :d, 1, 1), (3, 'ABCX01', :d, 1, "
             "NULL), (4, 'ABCD03', :outro, 1, NULL), (5, 'ABCD04', :d, 2, NULL)"),
        { { "D", { db::ParamType::Date, abate } }, { "OUTRO", { db::ParamType::Date, abate.addDays(1) } } });
    TEtiqueta e = pedido();
    e.geraLoteEntrada = false;
    e.idLayoutImpressao = 20; // export layout: the mark comes with it, printed or not
    e.setaImpressaoClassificacaoFinalRastreabilidade = true;
    // No record has this tag. Records 1 and 2 are still found, so the match is on the beginning of
    // the tag and the last two digits do not count.
    e.cracha = QStringLiteral("ABCD99");
    e.dataAbate = QDateTime(abate, QTime(0, 0));
    e.codigoEmpresa = 1.0;
    const QString estado = QStringLiteral("SELECT id_registro_abate, COALESCE(imprimiu, 0), "
                                          "COALESCE(segunda_via, 0) FROM kavro_pec.registro_abate "
                                          "ORDER BY id_registro_abate");
    ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(e)));
    // Record 1 becomes printed, record 2 stays as it was, and the three that do not match are
    // untouched. This is a first copy, so no second copy is marked.
    EXPECT_EQ(linhas(estado), (QStringList { "1,1,0", "2,1,0", "3,0,0", "4,0,0", "5,0,0" }));

    // Both records are printed by now, so asking for a second copy marks segunda_via on the two of
    // them.
    e.seta2ViaImpressa = true;
    ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(e)));
    EXPECT_EQ(linhas(estado), (QStringList { "1,1,1", "2,1,1", "3,0,0", "4,0,0", "5,0,0" }));
    // MIN skips the nulls of the records that were not marked, so it returns the user stored with
    // the second copy, without surrounding blanks.
    EXPECT_EQ(texto(QStringLiteral("SELECT MIN(usuario_segunda_via) FROM kavro_pec.registro_abate")),
        platform::Trim(UsuarioBanco()));

    // A second copy of records never printed is their first print.
    exec(QStringLiteral("UPDATE kavro_pec.registro_abate SET imprimiu = NULL, segunda_via = 0"));
    ASSERT_TRUE(espera(TGeraEtiquetaTesteira::CriarEtq(e)));
    // The request still asks for a second copy, yet records 1 and 2 end as 1,0: printed, with no
    // second copy marked.
    EXPECT_EQ(linhas(estado), (QStringList { "1,1,0", "2,1,0", "3,0,0", "4,0,0", "5,0,0" }));
}

// Value-parameterised tests run only when instantiated. Each one above runs once per backend, with
// the backend's name in the test name.
INSTANTIATE_TEST_SUITE_P(Backends, LoteEntradaTest,
    ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
    testsupport::backendName);
