#include "platform/Format.h"
#include "platform/db/Database.h"
#include "station/TProcessamentoCaixa.h"
#include "tests/support/HostDatabase.h"

#include <gtest/gtest.h>

using platform::db::Connection;
using testsupport::Backend;

namespace
{

using Params = std::initializer_list<std::pair<QString, QVariant>>;

platform::db::ParamValues valores(Params params)
{
    platform::db::ParamValues out;
    for (const auto& [nome, v] : params)
        out.insert(nome.toUpper(), { platform::db::ParamType::Unknown, v });
    return out;
}

// The demo plant: line 1 ("D"), company 1 whose default order is 100; order 101 programmed for
// today on line 1; generic order 111 on line 1. Item id = order * 10 + product.
class ProcessamentoCaixaTest : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        conn_ = testsupport::openHostDatabase(GetParam());
        database_ = std::make_unique<platform::db::Database>();
        database_->setHandle(conn_.get());
        hoje_ = valor(QStringLiteral("select data_servidor(0)")).toDateTime().date();
        agora_ = QDateTime(hoje_, QTime(10, 0));
        p_ = std::make_unique<TProcessamentoCaixa>();
        p_->relogioServidor = [this] { return agora_; };
        p_->janela.empresaSelecionada = 1;
    }
    void TearDown() override
    {
        p_.reset();
        database_.reset();
        conn_.reset();
    }

    void exec(const QString& sql, Params params = {}) { conn_->execute(sql, valores(params)); }
    QVariant valor(const QString& sql, Params params = {})
    {
        const auto r = conn_->execute(sql, valores(params));
        return r.rows.isEmpty() ? QVariant() : r.rows.first().first();
    }
    // The box's product on line 1, as the validation hands it over.
    void carrega(const QString& codigo, const QString& pecas = QStringLiteral("10"))
    {
        ASSERT_TRUE(p_->AbreLinhaProducao(1));
        p_->DefineOrigem();
        p_->vERRO.clear();
        p_->FCodigoProduto = codigo;
        p_->FPecas = pecas;
        p_->CarregaDetalhesProduto(codigo);
    }
    void semOrdemPadrao() { exec(QStringLiteral("update kavro_pcp.parametros set id_tabela_pcp = null")); }

    std::unique_ptr<Connection> conn_;
    std::unique_ptr<platform::db::Database> database_;
    std::unique_ptr<TProcessamentoCaixa> p_;
    QDate hoje_;
    QDateTime agora_;
};

TEST(DiaProducao, startOfDayMovesEarlyBoxesToThePreviousDay)
{
    const QDate dia(2026, 12, 15);
    EXPECT_EQ(TProcessamentoCaixa::DiaProducao(QDateTime(dia, QTime(5, 59)), "06:00"), dia.addDays(-1));
    EXPECT_EQ(TProcessamentoCaixa::DiaProducao(QDateTime(dia, QTime(6, 0)), "06:00"), dia);
    EXPECT_EQ(TProcessamentoCaixa::DiaProducao(QDateTime(dia, QTime(3, 40)), ""), dia);
}

TEST_P(ProcessamentoCaixaTest, productionDayBoundaryChoosesTheDaysProgrammedOrder)
{
    semOrdemPadrao();
    exec(QStringLiteral("update kavro_pcp.parametros set hora_inicio_dia = '06:00'"));
    exec(QStringLiteral("update kavro_pcp.tabela_pcp set data_programacao = :d where id_tabela_pcp = 101"),
        { { "d", QDateTime(hoje_.addDays(-1), QTime(0, 0)) } });

    agora_ = QDateTime(hoje_, QTime(5, 59));
    carrega(QStringLiteral("101"));
    EXPECT_EQ(p_->vIdTabelaPcP, 101);
    EXPECT_EQ(p_->data_producao.toDateTime().date(), hoje_.addDays(-1));
    EXPECT_EQ(p_->generica, 0);

    agora_ = QDateTime(hoje_, QTime(6, 0));
    carrega(QStringLiteral("101"));
    // nothing programmed today: the priority orders apply, the default order 100 comes first
    EXPECT_EQ(p_->vIdTabelaPcP, 100);
    EXPECT_EQ(p_->data_producao.toDateTime().date(), hoje_);
    EXPECT_EQ(p_->vERRO, QString());
}

TEST_P(ProcessamentoCaixaTest, processTypeISkipsDefaultAndProgrammedOrders)
{
    exec(QStringLiteral("update kavro_pcp.parametros set id_tabela_pcp = 111"));
    carrega(QStringLiteral("101"));
    EXPECT_EQ(p_->vIdTabelaPcP, 111);
    EXPECT_EQ(p_->generica, 1);

    exec(QStringLiteral(
        "update kavro_pcp.linha_producao set tipo_processo = 'I' where id_linha_producao = 1"));
    carrega(QStringLiteral("101"));
    EXPECT_EQ(p_->Origem, QStringLiteral("I"));
    EXPECT_EQ(p_->vIdTabelaPcP, 100);
}

TEST_P(ProcessamentoCaixaTest, trimmedCodeIsFoundByThePriorityRetry)
{
    semOrdemPadrao();
    exec(QStringLiteral("delete from kavro_pcp.tabela_pcp where id_tabela_pcp = 101"));
    carrega(QStringLiteral("101 "));
    EXPECT_EQ(p_->vIdTabelaPcP, 100);
    EXPECT_EQ(p_->vERRO, QString());
}

TEST_P(ProcessamentoCaixaTest, unknownProductHasNoOrder)
{
    carrega(QStringLiteral("999"));
    EXPECT_EQ(p_->vERRO, QStringLiteral("ERROR_0006: Código sem ordem de produção"));
}

TEST_P(ProcessamentoCaixaTest, lineThatCannotChooseTakesOnlyTheFirstItem)
{
    struct {
        int permite;
        QVariant itemSegundaOrdem;
    } casos[] = { { 0, QVariant() }, { 1, 1011.0 } };
    for (const auto& c : casos) {
        exec(QStringLiteral("update kavro_pcp.linha_producao set permite_selecionar_op = :p"),
            { { "p", c.permite } });
        carrega(QStringLiteral("101"));
        auto& q = p_->Q_OrdemProducao;
        ASSERT_EQ(q.recordCount(), 2) << c.permite;
        q.first();
        EXPECT_EQ(q.fieldByName("id_tabela_pcp").asFloat(), 100);
        EXPECT_EQ(q.fieldByName("id_item_tabela_pcp").asFloat(), 1001);
        q.next();
        EXPECT_EQ(q.fieldByName("id_tabela_pcp").asFloat(), 101);
        EXPECT_EQ(q.fieldByName("id_item_tabela_pcp").isNull(), c.itemSegundaOrdem.isNull()) << c.permite;
    }
}

TEST_P(ProcessamentoCaixaTest, concludedItemNoLongerTakesPart)
{
    exec(QStringLiteral(
        "update kavro_pcp.item_tabela_pcp set situacao = 'C' where id_item_tabela_pcp = 1001"));
    carrega(QStringLiteral("101"));
    EXPECT_EQ(p_->vIdTabelaPcP, 101);
    EXPECT_EQ(p_->Q_OrdemProducao.fieldByName("id_item_tabela_pcp").asFloat(), 1011);
    EXPECT_EQ(p_->vERRO, QString());
}

TEST_P(ProcessamentoCaixaTest, weightLimitsFallBackOnGrossWeight)
{
    exec(QStringLiteral(
        "update kavro_pcp.item_tabela_pcp set limite_minimo_peso = null, limite_maximo_peso = 0 "
        "where id_item_tabela_pcp = 1001"));
    carrega(QStringLiteral("101"));
    EXPECT_DOUBLE_EQ(p_->peso_maximo, 34);
    EXPECT_DOUBLE_EQ(p_->peso_minimo, 14);
    EXPECT_EQ(p_->numero_op, QStringLiteral("100"));
    EXPECT_EQ(p_->FSequencialProduto, QStringLiteral("1"));
    EXPECT_EQ(p_->data_Validade.toDateTime().date(), hoje_.addDays(45));
}

TEST_P(ProcessamentoCaixaTest, tareOfPlasticPackagingAndTrolleys)
{
    // 102 is packed in a 0.9 kg box with a 0.1 kg plastic wrap; the item's tare is 1.0
    exec(QStringLiteral(
        "update kavro_pcp.item_tabela_pcp set tara_embalagem = 1.0 where id_item_tabela_pcp = 1002"));
    carrega(QStringLiteral("102"));
    EXPECT_NEAR(p_->p_tara, 0.2, 1e-9);
    EXPECT_NEAR(p_->taraAgregada, 0.9, 1e-9);
    EXPECT_NEAR(p_->peso_embalagem_agregado, 0.1, 1e-9);

    // hung on a trolley with a hook: the company's trolley 1.5 and hook 2.0 are added
    exec(QStringLiteral("update kavro_ven.produto set tipo_classificacao = 'CCO', utiliza_gancheira = 1 "
                        "where sequencial_produto = 1"));
    carrega(QStringLiteral("101"));
    EXPECT_NEAR(p_->p_tara, 0.5 + 1.5 + 2.0, 1e-9);
    EXPECT_NEAR(p_->p_pesoCarretilha, 1.5, 1e-9);
    EXPECT_NEAR(p_->p_pesoGancheira, 2.0, 1e-9);
}

TEST_P(ProcessamentoCaixaTest, stateCarriedFromThePreviousBox)
{
    // without an item tare the tare follows the pieces (0.05 kg each); "0" keeps the last count
    exec(QStringLiteral(
        "update kavro_pcp.item_tabela_pcp set tara_embalagem = null where id_item_tabela_pcp = 1001"));
    exec(
        QStringLiteral("insert into kavro_pcp.parametro_lote (id_parametro_lote, numero_lote, operacao_lote) "
                       "values (7, 'L7', 'RP')"));
    exec(QStringLiteral(
        "update kavro_pcp.item_tabela_pcp set id_parametro_lote = 7 where id_item_tabela_pcp = 1001"));
    carrega(QStringLiteral("101"), QStringLiteral("10"));
    EXPECT_NEAR(p_->p_tara, 0.5, 1e-9);
    EXPECT_EQ(p_->numero_lote, QStringLiteral("L7"));

    exec(QStringLiteral("update kavro_pcp.item_tabela_pcp set id_parametro_lote = null"));
    exec(QStringLiteral(
        "update kavro_pcp.linha_producao set tipo_processo = 'X' where id_linha_producao = 1"));
    carrega(QStringLiteral("101"), QStringLiteral("0"));
    EXPECT_NEAR(p_->p_tara, 0.5, 1e-9);
    EXPECT_EQ(p_->Origem, QStringLiteral("P")); // unknown process type keeps the origin
    EXPECT_EQ(p_->numero_lote, QStringLiteral("L7"));
    EXPECT_EQ(p_->parametro_lote, 7);
    EXPECT_EQ(p_->operacao_lote, QStringLiteral("RP"));
}

TEST_P(ProcessamentoCaixaTest, itemWithoutPlannedQuantityClosesAfterItsFirstBox)
{
    const struct {
        QVariant planejado;
        const char* situacao;
    } casos[] = { { QVariant(), "C" }, { 100000.0, "A" } };
    for (const auto& c : casos) {
        exec(QStringLiteral("update kavro_pcp.item_tabela_pcp set situacao = 'A', quantidade_produzir = :q "
                            "where id_item_tabela_pcp = 1001"),
            { { "q", c.planejado } });
        carrega(QStringLiteral("101"));
        exec(QStringLiteral(
            "insert into kavro_pcp.lote_entrada (id_lote_entrada, id_item_tabela_pcp, "
            "sequencial_produto, producao, peso) values (nextval('kavro_pcp.sq_lote_entrada'), "
            "1001, 1, 1, 10)"));
        p_->VerificaQuantidadeProduzida();
        EXPECT_EQ(valor(QStringLiteral(
                            "select situacao from kavro_pcp.item_tabela_pcp where id_item_tabela_pcp = 1001"))
                      .toString(),
            QString::fromLatin1(c.situacao));
    }
}

// Lot separation: product 103 belongs to sales order 1, whose export destination 2 groups boxes
// in lots of 500 kg. Pre-labels 1000100003, 1000100007, ... are of product 103 on line 1.
class LoteSeparacaoTest : public ProcessamentoCaixaTest
{
protected:
    void SetUp() override
    {
        ProcessamentoCaixaTest::SetUp();
        platform::Format::instance().setDecimalSeparator(u'.');
        platform::Format::instance().setThousandSeparator(u',');
    }
    void destino(const QString& sets)
    {
        exec(QStringLiteral("update kavro_pec.destino_abate set %1 where id_destino_abate = 2").arg(sets));
    }
    // A box of product 103 on pre-label n of line 1 with net weight `peso`.
    void caixa(int n, double peso)
    {
        carrega(QStringLiteral("103"));
        ASSERT_EQ(p_->vERRO, QString());
        p_->FNumeroCaixa = QString::number(1000100000 + n);
        p_->Peso_Gravar = peso;
        p_->SeparacaoLote();
    }
    // An existing lot of today holding pre-label n with `peso`, created `minutos` ago.
    void loteExistente(double id, double produto, double sequencia, int n, double peso, int minutos = 1)
    {
        exec(QStringLiteral(
                 "insert into kavro_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote, "
                 "sequencial_produto, sequencia_lote, peso_limite_lote, peso_produzido, total_amostras, "
                 "situacao) "
                 "values (:id, 1, :d, :p, :s, 500, :peso, 0, 'A')"),
            { { "id", id }, { "d", QDateTime(hoje_, QTime(0, 0)) }, { "p", produto }, { "s", sequencia },
                { "peso", peso } });
        exec(
            QStringLiteral(
                "update kavro_pcp.pre_etiqueta set id_lote_separacao = :id, peso_liquido = :peso, "
                "sequencia_etiqueta = 1, id_tabela_pcp = 100, data_criacao = :c where id_pre_etiqueta = :pe"),
            { { "id", id }, { "peso", peso }, { "c", agora_.addSecs(-60 * minutos) },
                { "pe", 1000100000.0 + n } });
    }
    QVariant preEtiqueta(int n, const QString& coluna)
    {
        return valor(
            QStringLiteral("select %1 from kavro_pcp.pre_etiqueta where id_pre_etiqueta = :pe").arg(coluna),
            { { "pe", 1000100000.0 + n } });
    }
    QVariant lote(const QString& coluna, const QString& where)
    {
        return valor(QStringLiteral("select %1 from kavro_pcp.lote_separacao where %2").arg(coluna, where));
    }
};

TEST_P(LoteSeparacaoTest, firstBoxOfTheDayOpensTheDaysNextLotAndIsSampled)
{
    destino(QStringLiteral("utiliza_coleta_lote = 1, coleta_primeira_caixa_lote = 1"));
    exec(QStringLiteral(
             "insert into kavro_pcp.lote_separacao (id_lote_separacao, data_lote, sequencial_produto, "
             "sequencia_lote, peso_limite_lote, situacao) values (900, :d, 1, 1, 500, 'A')"),
        { { "d", QDateTime(hoje_, QTime(0, 0)) } });
    caixa(3, 20);
    EXPECT_EQ(p_->vERRO, QStringLiteral("ERROR_0020: Caixa selecionada para amostra."));
    EXPECT_EQ(lote("sequencia_lote", "sequencial_produto = 3").toInt(), 2);
    EXPECT_EQ(lote("peso_limite_lote", "sequencial_produto = 3").toDouble(), 500);
    EXPECT_EQ(preEtiqueta(3, "amostra").toString(), QStringLiteral("S"));
    EXPECT_EQ(preEtiqueta(3, "sequencia_etiqueta").toInt(), 1);
    EXPECT_EQ(preEtiqueta(3, "amostra_automatica").toInt(), 1);
    EXPECT_FALSE(preEtiqueta(3, "user_separacao_amostra").toString().isEmpty());
    EXPECT_EQ(preEtiqueta(3, "id_lote_separacao").toDouble(),
        lote("id_lote_separacao", "sequencial_produto = 3").toDouble());
}

TEST_P(LoteSeparacaoTest, lotContinuesBelowItsLimitAndOpensANewOneAtIt)
{
    const struct {
        double peso;
        int minutosParado;
        bool continua;
    } casos[] = { { 9.99, 1, true }, { 10, 1, false }, { 5, 60, false } };
    destino(QStringLiteral("tempo_parada_lote = 0.01")); // 14.4 minutes
    for (const auto& c : casos) {
        exec(QStringLiteral("delete from kavro_pcp.lote_separacao"));
        loteExistente(800, 3, 1, 3, 490, c.minutosParado);
        caixa(7, c.peso);
        EXPECT_EQ(p_->vERRO, QString());
        if (c.continua) {
            EXPECT_EQ(preEtiqueta(7, "id_lote_separacao").toDouble(), 800);
            EXPECT_EQ(preEtiqueta(7, "sequencia_etiqueta").toInt(), 2);
            EXPECT_NEAR(lote("peso_produzido", "id_lote_separacao = 800").toDouble(), 490 + c.peso, 1e-9);
        } else {
            EXPECT_EQ(lote("situacao", "id_lote_separacao = 800").toString(), QStringLiteral("F")) << c.peso;
            EXPECT_NE(preEtiqueta(7, "id_lote_separacao").toDouble(), 800);
            EXPECT_EQ(preEtiqueta(7, "sequencia_etiqueta").toInt(), 1);
            EXPECT_EQ(lote("sequencia_lote", "id_lote_separacao <> 800").toInt(), 2);
        }
    }
}

TEST_P(LoteSeparacaoTest, sampleNotTakenWhenOnlyFirstBoxesAreCollected)
{
    destino(QStringLiteral("utiliza_coleta_lote = 1, coleta_primeira_caixa_lote = 1, tempo_parada_lote = 1"));
    loteExistente(800, 3, 1, 3, 100);
    caixa(7, 20);
    EXPECT_EQ(p_->vERRO, QStringLiteral("ERROR_0018: Coleta de amostra não realizada!"));
    // the pre-label still records its lot and position
    EXPECT_EQ(preEtiqueta(7, "id_lote_separacao").toDouble(), 800);
    EXPECT_EQ(preEtiqueta(7, "amostra").toString(), QStringLiteral("N"));
}

TEST_P(LoteSeparacaoTest, randomPositionsAreDrawnPerNewLot)
{
    destino(QStringLiteral(
        "utiliza_coleta_lote = 1, coleta_aleatoria_caixa_lote = 1, qtde_caixa_coleta_lote = 2"));
    QList<std::pair<int, int>> faixas;
    p_->sorteio = [&](int low, int high) {
        faixas.append({ low, high });
        return low;
    };
    caixa(3, 20);
    // 500 kg of 22 kg boxes: 22 boxes, 2 samples, spacing 11
    EXPECT_EQ(faixas, (QList<std::pair<int, int>> { { 1, 12 }, { 3, 14 } }));
    EXPECT_EQ(p_->posicoesAleatorias, (QList<int> { 1, 3 }));
    EXPECT_EQ(p_->vERRO, QStringLiteral("ERROR_0020: Caixa selecionada para amostra."));

    // a product without net weight gives no random positions
    exec(QStringLiteral("update kavro_ven.produto set peso_liquido = 0 where sequencial_produto = 3"));
    exec(QStringLiteral("update kavro_pcp.lote_separacao set situacao = 'F', peso_limite_lote = 0"));
    faixas.clear();
    caixa(7, 20);
    EXPECT_TRUE(faixas.isEmpty());
    EXPECT_TRUE(p_->posicoesAleatorias.isEmpty());
}

TEST_P(LoteSeparacaoTest, orderControlNamesTheFirstOtherOrderWithWeightLeft)
{
    // the box goes to the programmed order 101; orders 201 and 202 of the same destination are
    // programmed too and have weighed boxes
    semOrdemPadrao();
    destino(QStringLiteral("controle_lote_por_op = 1, qtde_maxima_kg_lote = 1500"));
    for (const auto& [ordem, n] : { std::pair { 201, 203 }, std::pair { 202, 207 } }) {
        exec(QStringLiteral("insert into kavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, situacao, "
                            "id_linha_producao, "
                            "data_programacao, prioridade) values (:o, 1, 'A', 1, :d, :o)"),
            { { "o", ordem }, { "d", QDateTime(hoje_, QTime(0, 0)) } });
        exec(QStringLiteral(
                 "insert into kavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, "
                 "sequencial_produto, "
                 "situacao, quantidade_produzir, id_ordem_venda) values (:o * 10 + 3, :o, 3, 'I', 100, 1)"),
            { { "o", ordem } });
        exec(QStringLiteral("update kavro_pcp.pre_etiqueta set id_lote_separacao = 1, peso_liquido = 265.5, "
                            "id_tabela_pcp = :o where id_pre_etiqueta = :pe"),
            { { "o", ordem }, { "pe", 1000100000.0 + n } });
    }
    caixa(3, 20);
    EXPECT_EQ(p_->vERRO,
        QStringLiteral(
            "ERROR_0022: Operação não permitida! A O.P ( 201 ), falta pesar 1,234.50 Kg, é necessário "
            "concluir a mesma!"));
    EXPECT_TRUE(preEtiqueta(3, "id_lote_separacao").isNull());

    // the box's own order without room left
    exec(QStringLiteral("update kavro_pcp.pre_etiqueta set id_lote_separacao = 1, peso_liquido = 1490, "
                        "id_tabela_pcp = 101 where id_pre_etiqueta = 1000100011"));
    caixa(3, 20);
    EXPECT_EQ(p_->vERRO,
        QStringLiteral("ERROR_0021: Esta O.P já atingiu a quantidade de peso programada para este produto!"));
}

INSTANTIATE_TEST_SUITE_P(Backends, ProcessamentoCaixaTest,
    ::testing::Values(Backend::Sqlite, Backend::Postgres), testsupport::backendName);
INSTANTIATE_TEST_SUITE_P(Backends, LoteSeparacaoTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
    testsupport::backendName);

} // namespace

namespace
{

// A box read on line 1: product, pre-label n of line 1, pieces, gross grams.
QString leitura(const QString& codigo, qint64 preEtiqueta, const QString& pecas, const QString& gramas)
{
    return codigo + QString::number(preEtiqueta) + QStringLiteral("RA ") + pecas + QStringLiteral(" ")
        + gramas + QStringLiteral("g");
}

class ValidacaoCaixaTest : public ProcessamentoCaixaTest
{
protected:
    void SetUp() override
    {
        ProcessamentoCaixaTest::SetUp();
        platform::Format::instance().setDecimalSeparator(u'.');
        p_->janela.nomeTerminal = QStringLiteral("ESTACAOTESTE");
        p_->criarEtiqueta = [this](const TEtiqueta& etq) {
            etiquetas_.append(etq);
            platform::EndSignal fim;
            fim.set();
            return fim;
        };
    }
    QString processa(const QString& texto)
    {
        p_->vERRO.clear();
        p_->FRetorno = texto;
        p_->ProcessaCaixa();
        return p_->vERRO;
    }
    int conta(const QString& tabela, const QString& where)
    {
        return valor(QStringLiteral("select count(*) from %1 where %2").arg(tabela, where)).toInt();
    }
    QList<TEtiqueta> etiquetas_;
};

TEST_P(ValidacaoCaixaTest, rejectedReadings)
{
    const qint64 pe = 1000100001;
    const struct {
        QString texto;
        const char* erro;
    } casos[] = {
        { leitura("000000000", pe, "10", "12345"), "ERROR_0001" },
        { leitura("00000A101", pe, "10", "12345"), "ERROR_0001" }, // a misread code is a rejected box
        { QStringLiteral("000000101") + QStringLiteral("10001X0001RA 10 12345g"), "ERROR_0001" },
        { leitura("000000101", 1999999999, "10", "12345"), "ERROR_0004" },
        { leitura("000000101", pe, "10", "0"), "ERROR_0002" },
        { leitura("000000101", pe, "10", "abc"), "ERROR_0002" },
        { leitura("000000101", pe, "1X", "12345"), "ERROR_0010" },
        { leitura("000000999", pe, "10", "12345"), "ERROR_0006" },
        // net = gross - 0.5 against 1..60 kg: equal values pass
        { leitura("000000101", pe, "10", "1499"), "ERROR_0008" },
        { leitura("000000101", pe, "10", "60501"), "ERROR_0009" },
        // a sample not yet collected is rejected before any weight check
        { leitura("000000101", 1000102000, "10", "0"), "ERROR_0018" },
        // standard weight 10 kg +- 2
        { leitura("000000104", 1000100004, "10", "13000"), "ERROR_0015" },
    };
    for (const auto& c : casos)
        EXPECT_EQ(processa(c.texto).left(10), QString::fromLatin1(c.erro)) << c.texto.toStdString();
    EXPECT_EQ(conta("kavro_pcp.lote_entrada", "1 = 1"), 0);
    EXPECT_TRUE(etiquetas_.isEmpty());
}

TEST_P(ValidacaoCaixaTest, acceptedBoxWritesItsLotEntryRecordAndLabel)
{
    exec(QStringLiteral(
        "update kavro_pcp.item_tabela_pcp set quantidade_produzir = null where id_item_tabela_pcp = 1001"));
    const QString texto = leitura("000000101", 1000100001, "10", "60500"); // exactly peso_maximo
    EXPECT_EQ(processa(texto), QString());

    const auto le = conn_->execute(QStringLiteral("select * from kavro_pcp.lote_entrada"));
    ASSERT_EQ(le.rows.size(), 1);
    const auto coluna = [&](const char* nome) {
        for (int i = 0; i < le.columns.size(); ++i)
            if (le.columns[i].name.compare(QLatin1String(nome), Qt::CaseInsensitive) == 0)
                return le.rows.first()[i];
        return QVariant(QStringLiteral("<no column>"));
    };
    EXPECT_DOUBLE_EQ(coluna("peso").toDouble(), 60);
    EXPECT_DOUBLE_EQ(coluna("quantidade").toDouble(), 10);
    EXPECT_DOUBLE_EQ(coluna("tara_total").toDouble(), 0.5);
    EXPECT_EQ(coluna("numero_caixa").toString().size(), 11); // eight digits and factory 001
    EXPECT_TRUE(coluna("numero_caixa").toString().endsWith(QStringLiteral("001")));
    EXPECT_EQ(coluna("especie_movimento").toString(), QStringLiteral("PRD"));
    EXPECT_DOUBLE_EQ(coluna("id_tabela_pcp").toDouble(), 100);
    EXPECT_DOUBLE_EQ(coluna("id_item_tabela_pcp").toDouble(), 1001);
    EXPECT_DOUBLE_EQ(coluna("producao").toDouble(), 1);
    EXPECT_DOUBLE_EQ(coluna("codigo_sif").toDouble(), 1234);
    EXPECT_DOUBLE_EQ(coluna("codigo_almoxarifado").toDouble(), 1);
    EXPECT_EQ(coluna("origem").toString(), QStringLiteral("P"));
    EXPECT_EQ(coluna("nome_terminal").toString(), QStringLiteral("ESTACAOTESTE"));
    EXPECT_FALSE(coluna("usuario_criacao").toString().isEmpty());
    EXPECT_TRUE(coluna("peso_padrao_real").isNull());
    EXPECT_TRUE(coluna("id_processo").isNull());
    EXPECT_EQ(coluna("data_validade").toDateTime().date(), hoje_.addDays(45));

    EXPECT_EQ(conta("kavro_pcp.producao_automatica",
                  QStringLiteral("mensagem_erro = 'Gerado Lote Entrada' and id_pre_etiqueta = 1000100001 "
                                 "and id_tabela_pcp = 100 and id_lote_entrada = %1")
                      .arg(coluna("id_lote_entrada").toString())),
        1);
    EXPECT_EQ(valor(QStringLiteral(
                        "select situacao from kavro_pcp.item_tabela_pcp where id_item_tabela_pcp = 1001"))
                  .toString(),
        QStringLiteral("C"));
    ASSERT_EQ(etiquetas_.size(), 1);
    EXPECT_EQ(etiquetas_[0].numeroCaixa, coluna("numero_caixa").toString());
    EXPECT_DOUBLE_EQ(etiquetas_[0].pesoLiquido, 60);
    EXPECT_EQ(etiquetas_[0].idLayoutImpressao, 1);
    EXPECT_EQ(etiquetas_[0].especieMovimento, QStringLiteral("PRD"));
    EXPECT_EQ(etiquetas_[0].codigoSif, QStringLiteral("1234"));
    EXPECT_TRUE(etiquetas_[0].imprimeTesteira);

    // the same pre-label again: the box is already used
    EXPECT_EQ(processa(texto).left(10), QStringLiteral("ERROR_0005"));
}

TEST_P(ValidacaoCaixaTest, earlierRejectionDoesNotBlockThePreLabel)
{
    exec(
        QStringLiteral("insert into kavro_pcp.producao_automatica (id_producao_automatica, id_pre_etiqueta, "
                       "mensagem_erro) values (900000, 1000100001, 'ERROR_0008: Peso abaixo do permitido')"));
    EXPECT_EQ(processa(leitura("000000101", 1000100001, "10", "12345")), QString());
}

TEST_P(ValidacaoCaixaTest, standardWeightRecordsTheNominalWeight)
{
    EXPECT_EQ(processa(leitura("000000104", 1000100004, "10", "11500")), QString());
    EXPECT_DOUBLE_EQ(valor(QStringLiteral("select peso from kavro_pcp.lote_entrada")).toDouble(), 10);
    EXPECT_DOUBLE_EQ(
        valor(QStringLiteral("select peso_padrao_real from kavro_pcp.lote_entrada")).toDouble(), 11);
}

TEST_P(ValidacaoCaixaTest, failingLabelRequestKeepsTheLotEntryAndRecordsTheFailure)
{
    p_->criarEtiqueta
        = [](const TEtiqueta&) -> platform::EndSignal { throw std::runtime_error("sem thread"); };
    EXPECT_EQ(processa(leitura("000000101", 1000100001, "10", "12345")),
        QStringLiteral("ERROR_9992: Erro na impressão da etiqueta testeira"));
    EXPECT_EQ(conta("kavro_pcp.lote_entrada", "1 = 1"), 1);
    EXPECT_EQ(conta("kavro_pcp.producao_automatica", "mensagem_erro = 'Gerado Lote Entrada'"), 1);
    EXPECT_EQ(conta("kavro_pcp.producao_automatica",
                  "mensagem_erro like 'ERROR_9992%' and id_lote_entrada is not null and id_tabela_pcp = 100"),
        1);
}

TEST(TaraEtiqueta, trolleyAndHookStayOffTheLabel)
{
    TProcessamentoCaixa p;
    p.p_tara = 2.5;
    p.p_pesoCarretilha = 0.8;
    p.p_pesoGancheira = 0.3;
    EXPECT_DOUBLE_EQ(p.TaraEtiqueta(), 1.4);
    p.peso_embalagem_agregado = 0.1;
    p.taraAgregada = 0.9;
    EXPECT_DOUBLE_EQ(p.TaraEtiqueta(), 2.2);
}

INSTANTIATE_TEST_SUITE_P(Backends, ValidacaoCaixaTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
    testsupport::backendName);

} // namespace

namespace
{

// Item 1001 (product 1 of group 1, factor 2) of order 100: 8 + 2 deboning weighings on a 'D'
// line (heads 10); lot entries: 1 piece of the product itself, 3 of product 2 (same group) and
// 1 of product 4, which the group's composition lists.
TEST_P(ProcessamentoCaixaTest, piecesLeftByRawMaterial)
{
    exec(QStringLiteral("update kavro_pcp.item_tabela_pcp set fator_rastreabilidade_desossa = 2 "
                        "where id_item_tabela_pcp = 1001"));
    exec(QStringLiteral(
        "insert into kavro_pcp.grupo_materia_prima (id_grupo, sequencial_produto) values (1, 1)"));
    exec(QStringLiteral(
        "insert into kavro_pcp.familia_composicao_produto (id_grupo, sequencial_produto) values (1, 4)"));
    exec(QStringLiteral(
        "insert into kavro_pcp.ordem_producao (id_ordem_producao, id_tabela_pcp, id_linha_producao) "
        "values (1, 100, 1)"));
    for (int i = 1; i <= 10; ++i)
        exec(QStringLiteral("insert into kavro_pec.pesagem_desossa (id_pesagem_desossa, id_ordem_producao, "
                            "sequencial_produto) values (:i, 1, :p)"),
            { { "i", i }, { "p", i <= 8 ? 1 : 2 } });
    int id = 0;
    for (const auto& [produto, quantidade] : { std::pair { 1, 1 }, std::pair { 2, 3 }, std::pair { 4, 1 } })
        exec(QStringLiteral(
                 "insert into kavro_pcp.lote_entrada (id_lote_entrada, id_tabela_pcp, id_item_tabela_pcp, "
                 "sequencial_produto, quantidade) values (:id, 100, 1000 + :p, :p, :q)"),
            { { "id", ++id }, { "p", produto }, { "q", quantidade } });
    // 10 heads x 2 - (1 + round(4 x 2) + 1)
    EXPECT_DOUBLE_EQ(p_->QuantidadePcRestante(1001, QStringLiteral("101")), 10);
}

} // namespace
