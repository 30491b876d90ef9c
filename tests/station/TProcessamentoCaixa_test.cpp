#include "data/ErrosEstacao.h"
#include "platform/Format.h"
#include "platform/Printers.h"
#include "platform/Settings.h"
#include "platform/db/Database.h"
#include "platform/db/Transaction.h"
#include "station/TProcessamentoCaixa.h"
#include "tests/support/Cups.h"
#include "tests/support/FalhasBanco.h"
#include "tests/support/HostDatabase.h"
#include "tests/support/ProxyPostgres.h"
#include "tests/support/RawPrinterListener.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <future>
#include <gtest/gtest.h>

// Failure messages show texts, not their characters' codes.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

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
        conn_ = testsupport::openHostDatabase(GetParam(), true, emDisco());
        database_ = std::make_unique<platform::db::Database>();
        database_->setHandle(conn_.get());
        hoje_ = valor(QStringLiteral("select data_servidor(0)")).toDateTime().date();
        agora_ = QDateTime(hoje_, QTime(10, 0));
        criaProcessamento();
    }
    // A SQLite data folder instead of memory, for tests that need a second session.
    virtual bool emDisco() const { return false; }
    // A new box work, as a new reading thread has it: nothing carried over from earlier boxes.
    virtual void criaProcessamento()
    {
        p_.reset();
        caixa_ = {};
        codigoSIF_ = 0;
        p_ = std::make_unique<TProcessamentoCaixa>(caixa_, codigoSIF_);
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
        p_->caixa.vERRO.clear();
        p_->caixa.FCodigoProduto = codigo;
        p_->caixa.FPecas = pecas;
        p_->CarregaDetalhesProduto(codigo);
    }
    void semOrdemPadrao() { exec(QStringLiteral("update kavro_pcp.parametros set id_tabela_pcp = null")); }

    std::unique_ptr<Connection> conn_;
    std::unique_ptr<platform::db::Database> database_;
    TEstadoCaixa caixa_; // the reading thread's
    qint32 codigoSIF_ = 0; // the window's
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
    EXPECT_EQ(p_->caixa.data_producao.toDateTime().date(), hoje_.addDays(-1));
    EXPECT_EQ(p_->generica, 0);

    agora_ = QDateTime(hoje_, QTime(6, 0));
    carrega(QStringLiteral("101"));
    // nothing programmed today: the priority orders apply, the default order 100 comes first
    EXPECT_EQ(p_->vIdTabelaPcP, 100);
    EXPECT_EQ(p_->caixa.data_producao.toDateTime().date(), hoje_);
    EXPECT_EQ(p_->caixa.vERRO, QString());
}

// An order without a priority comes after every prioritised one on both backends (SQLite alone
// sorts NULL first).
TEST_P(ProcessamentoCaixaTest, orderWithoutPriorityComesLast)
{
    semOrdemPadrao();
    exec(QStringLiteral("update kavro_pcp.tabela_pcp set data_programacao = :d where id_tabela_pcp = 101"),
        { { "d", QDateTime(hoje_.addDays(-1), QTime(0, 0)) } });
    exec(QStringLiteral("update kavro_pcp.tabela_pcp set prioridade = null where id_tabela_pcp = 100"));
    carrega(QStringLiteral("101"));
    EXPECT_EQ(p_->vIdTabelaPcP, 101);
    QList<double> ordens;
    auto& q = p_->Q_OrdemProducao;
    for (q.first(); !q.eof(); q.next())
        ordens.append(q.fieldByName("id_tabela_pcp").asFloat());
    EXPECT_EQ(ordens, (QList<double> { 101, 111, 100 }));
}

// Before the line's first box the session plans the order search and the product's details
// (prepared, one generic plan each): the box then only runs them. Preparing reads nothing into the
// box, writes nothing and leaves no unit open.
TEST_P(ProcessamentoCaixaTest, preparedSessionPlansTheBoxsDearStatementsBeforeTheFirstBox)
{
    const qint64 registros = valor(QStringLiteral("select count(*) from kavro_pcp.producao_automatica")).toLongLong();
    p_->PreparaSessao(1);
    EXPECT_FALSE(conn_->inTransaction());
    EXPECT_EQ(p_->vIdTabelaPcP, -1) << "nothing read into the box";
    EXPECT_EQ(valor(QStringLiteral("select count(*) from kavro_pcp.producao_automatica")).toLongLong(), registros);
    if (GetParam() != Backend::Postgres)
        return; // one plan per prepared statement anyway
    auto planos = [&] {
        QList<QPair<int, int>> p;
        for (const char* inicio : { "with padrao%", "select distinct p.sequencial_produto%" })
            for (const auto& row : conn_->execute(QStringLiteral("select generic_plans, custom_plans from "
                                                                 "pg_prepared_statements where statement like :s"),
                                            valores({ { "s", QString::fromLatin1(inicio) } }))
                                       .rows)
                p.append({ row[0].toInt(), row[1].toInt() });
        return p;
    };
    const auto antes = planos();
    ASSERT_EQ(antes.size(), 2);
    for (const auto& [genericos, customizados] : antes) {
        EXPECT_GE(genericos, 1);
        EXPECT_EQ(customizados, 0);
    }

    {
        platform::db::Transaction box(*conn_); // a box's reads run in its unit
        carrega(QStringLiteral("101"));
    }
    EXPECT_EQ(p_->vIdTabelaPcP, 100);
    const auto depois = planos();
    ASSERT_EQ(depois.size(), 2) << "the box ran the prepared statements";
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(depois[i], qMakePair(antes[i].first + 1, 0)) << i;
}

// A session that cannot be prepared leaves the work to the first box.
TEST_P(ProcessamentoCaixaTest, preparingAFailingSessionIsNoFailure)
{
    exec(QStringLiteral("alter table kavro_pcp.parametros rename to parametros_fora"));
    p_->PreparaSessao(1);
    EXPECT_FALSE(conn_->inTransaction());
    EXPECT_EQ(valor(QStringLiteral("select 1")).toInt(), 1) << "the session is usable";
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
    // the order is found; the product itself is looked up by the code as read
    EXPECT_EQ(p_->caixa.vERRO.left(10), QStringLiteral("ERROR_0029"));
}

TEST_P(ProcessamentoCaixaTest, unknownProductHasNoOrder)
{
    carrega(QStringLiteral("999"));
    EXPECT_EQ(p_->caixa.vERRO, QStringLiteral("ERROR_0006: Código sem ordem de produção"));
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
    EXPECT_EQ(p_->caixa.vERRO, QString());
}

TEST_P(ProcessamentoCaixaTest, weightLimitsFallBackOnGrossWeight)
{
    exec(QStringLiteral(
        "update kavro_pcp.item_tabela_pcp set limite_minimo_peso = null, limite_maximo_peso = 0 "
        "where id_item_tabela_pcp = 1001"));
    carrega(QStringLiteral("101"));
    EXPECT_DOUBLE_EQ(p_->peso_maximo, 34);
    EXPECT_DOUBLE_EQ(p_->peso_minimo, 14);
    EXPECT_EQ(p_->caixa.numero_op, QStringLiteral("100"));
    EXPECT_EQ(p_->caixa.FSequencialProduto, QStringLiteral("1"));
    EXPECT_EQ(p_->caixa.data_Validade.toDateTime().date(), hoje_.addDays(45));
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

// Each case adds one box of the item: the n-th case sees n boxes. The tolerance is a whole percent
// of the planned quantity.
TEST_P(ProcessamentoCaixaTest, itemClosesOnceItsBoxesReachThePlannedQuantityWithTolerance)
{
    // Each case adds one box of 10 kg to the item.
    const struct {
        QVariant planejado;
        QVariant tolerancia;
        const char* unidade;
        const char* situacao;
    } casos[] = {
        { QVariant(), QVariant(), "U", "C" }, // no planned quantity: closed by its first box
        { 100000.0, QVariant(), "U", "A" },
        { 3.0, 50.0, "U", "A" }, // 3 boxes of 4.5 allowed
        { 4.0, 0.0, "U", "C" },
        { 55.0, 10.0, "K", "A" }, // 50 kg of 60.5
        { 60.0, 0.0, "K", "C" }, // 60 kg of 60
    };
    for (const auto& c : casos) {
        exec(QStringLiteral("update kavro_pcp.item_tabela_pcp set situacao = 'A', quantidade_produzir = :q, "
                            "tolerancia = :t, tipo_unidade_medida = :u where id_item_tabela_pcp = 1001"),
            { { "q", c.planejado }, { "t", c.tolerancia }, { "u", QString::fromLatin1(c.unidade) } });
        carrega(QStringLiteral("101"));
        exec(QStringLiteral(
            "insert into kavro_pcp.lote_entrada (id_lote_entrada, id_item_tabela_pcp, "
            "sequencial_produto, producao, peso) values (nextval('kavro_pcp.sq_lote_entrada'), "
            "1001, 1, 1, 10)"));
        p_->VerificaQuantidadeProduzida();
        EXPECT_EQ(valor(QStringLiteral(
                            "select situacao from kavro_pcp.item_tabela_pcp where id_item_tabela_pcp = 1001"))
                      .toString(),
            QString::fromLatin1(c.situacao))
            << c.planejado.toDouble() << " " << c.tolerancia.toDouble();
    }
}

// Item 1001 prints with layout 2 and reprocesses with layout 3; product 101's material has
// layout 1.
TEST_P(ProcessamentoCaixaTest, labelLayoutOfTheOrderItem)
{
    p_->caixa.layout_padrao = false;
    p_->layout_impressao = 7;
    EXPECT_EQ(p_->BuscaLayoutEtiqueta(), 7);
    EXPECT_FALSE(p_->Q_Layout_Ordem.active());
    EXPECT_FALSE(p_->Q_Layout.active());
    p_->caixa.layout_padrao = true;

    exec(
        QStringLiteral("update kavro_pcp.item_tabela_pcp set id_layout_exp = 2, id_layout_exp_reprocesso = 3 "
                       "where id_item_tabela_pcp = 1001"));
    const struct {
        const char* tipoProcesso;
        int informarReprocesso;
        double layout;
    } casos[] = { { "D", 1, 2 }, { "RP", 0, 2 }, { "RP", 1, 3 } };
    for (const auto& c : casos) {
        exec(QStringLiteral(
                 "update kavro_pcp.linha_producao set tipo_processo = :t where id_linha_producao = 1"),
            { { "t", QString::fromLatin1(c.tipoProcesso) } });
        exec(QStringLiteral("update kavro_pcp.parametros set informar_layout_reprocesso = :i"),
            { { "i", c.informarReprocesso } });
        carrega(QStringLiteral("101"));
        EXPECT_EQ(p_->BuscaLayoutEtiqueta(), c.layout) << c.tipoProcesso << c.informarReprocesso;
    }
}

// Without an item of the box's order for the product, the product's own layout counts, and
// only there an inactive layout gives none. The order item's layout read with the product's
// details serves one label only: a second look reads again.
TEST_P(ProcessamentoCaixaTest, inactiveProductLayoutGivesNoLayout)
{
    const struct {
        bool itemNaOrdem;
        int ativo;
        double layout;
    } casos[] = { { true, 0, 1 }, { false, 1, 1 }, { false, 0, 0 } };
    for (const auto& c : casos) {
        exec(QStringLiteral("update kavro_ven.layout_exp set ativo = :a where id_layout_exp = 1"),
            { { "a", c.ativo } });
        carrega(QStringLiteral("101"));
        ASSERT_EQ(p_->caixa.vERRO, QString());
        if (!c.itemNaOrdem)
            exec(QStringLiteral(
                "update kavro_pcp.item_tabela_pcp set id_tabela_pcp = 999 where id_item_tabela_pcp = 1001"));
        EXPECT_EQ(p_->BuscaLayoutEtiqueta(), 1) << "the order item's, as read with the details";
        EXPECT_EQ(p_->BuscaLayoutEtiqueta(), c.layout) << c.itemNaOrdem << c.ativo;
        exec(QStringLiteral(
            "update kavro_pcp.item_tabela_pcp set id_tabela_pcp = 100 where id_item_tabela_pcp = 1001"));
    }
}

// Under production control an order takes part only while it runs by its latest history entry
// ('A' running, 'S' released); the company's default order only once released.
TEST_P(ProcessamentoCaixaTest, productionControlFollowsTheOrdersLatestHistory)
{
    const struct {
        int controle;
        const char* historico100;
        const char* historico101;
        const char* historico111;
        double ordem; // 0: no order
    } casos[] = {
        { 0, "", "", "", 100 },
        { 1, "", "", "", 0 },
        { 1, "A", "A", "", 101 }, // the running default order is not yet released
        { 1, "S", "A", "", 100 },
        { 1, "A", "P", "", 100 }, // found by priority
        { 1, "SP", "AF", "", 0 }, // the latest entry counts
        { 1, "P", "F", "AS", 111 },
        { 0, "F", "P", "", 100 },
    };
    for (const auto& c : casos) {
        exec(QStringLiteral("delete from kavro_pcp.historico_horas_tabela_pcp"));
        exec(QStringLiteral("update kavro_pcp.parametros set utiliza_controle_producao = :c"),
            { { "c", c.controle } });
        int id = 0;
        for (const auto& [ordem, historico] :
            { std::pair { 100, c.historico100 }, { 101, c.historico101 }, { 111, c.historico111 } })
            for (const char situacao : std::string(historico))
                exec(QStringLiteral(
                         "insert into kavro_pcp.historico_horas_tabela_pcp "
                         "(id_historico_horas_tabela_pcp, id_tabela_pcp, situacao) values (:id, :o, :s)"),
                    { { "id", ++id }, { "o", ordem }, { "s", QString(QLatin1Char(situacao)) } });
        carrega(QStringLiteral("101"));
        const auto caso = ::testing::Message()
            << c.controle << " " << c.historico100 << "/" << c.historico101 << "/" << c.historico111;
        if (c.ordem == 0) {
            EXPECT_EQ(p_->caixa.vERRO, QStringLiteral("ERROR_0006: Código sem ordem de produção")) << caso;
            continue;
        }
        EXPECT_EQ(p_->caixa.vERRO, QString()) << caso;
        EXPECT_EQ(p_->vIdTabelaPcP, c.ordem) << caso;
        EXPECT_EQ(p_->caixa.numero_op, QString::number(c.ordem)) << caso;
    }
}

// Shifts of an order on its line: shown inside one of them, hidden outside all of them, always
// shown without any. The server's clock decides, so the shifts span the whole day or none of it.
TEST_P(ProcessamentoCaixaTest, ordersOutsideTheirShiftsAreLeftOut)
{
    const QString diaTodo = QStringLiteral("00:00-24:00"), nunca = QStringLiteral("00:00-00:00");
    const struct {
        const char* tipoProcesso;
        QList<std::tuple<int, int, QString>> turnos; // order, line, shift
        double ordem; // 0: no order
    } casos[] = {
        { "D", {}, 100 }, { "D", { { 100, 1, diaTodo } }, 100 }, { "D", { { 100, 1, nunca } }, 101 },
        { "D", { { 100, 1, nunca }, { 100, 1, diaTodo } }, 100 },
        { "D", { { 100, 2, nunca } }, 100 }, // another line's shift
        { "D", { { 100, 1, nunca }, { 101, 1, nunca } }, 0 },
        { "I", { { 100, 1, nunca } }, 101 }, // the priority orders
    };
    for (const auto& c : casos) {
        exec(QStringLiteral("delete from kavro_pcp.tabela_pcp_turno"));
        exec(QStringLiteral(
                 "update kavro_pcp.linha_producao set tipo_processo = :t where id_linha_producao = 1"),
            { { "t", QString::fromLatin1(c.tipoProcesso) } });
        for (const auto& [ordem, linha, turno] : c.turnos)
            exec(QStringLiteral("insert into kavro_pcp.tabela_pcp_turno (id_tabela_pcp, id_linha_producao, "
                                "hora_inicio, hora_fim) values (:o, :l, :i, :f)"),
                { { "o", ordem }, { "l", linha }, { "i", turno.left(5) }, { "f", turno.right(5) } });
        carrega(QStringLiteral("101"));
        const auto caso = ::testing::Message() << c.tipoProcesso << " " << c.turnos.size() << " shifts";
        if (c.ordem == 0) {
            EXPECT_EQ(p_->caixa.vERRO, QStringLiteral("ERROR_0006: Código sem ordem de produção")) << caso;
            continue;
        }
        EXPECT_EQ(p_->Q_OrdemProducao.fieldByName("id_tabela_pcp").asFloat(), c.ordem) << caso;
    }
}

// Validity counts from the item's label date, or from its slaughter date when the product says
// so; an origin-"T" line and a reprocessing line count from the production day.
TEST_P(ProcessamentoCaixaTest, validityFromLabelOrSlaughterDate)
{
    const QDate etiqueta = hoje_.addDays(2), abate = hoje_.addDays(-3);
    const struct {
        QVariant tipoValidade;
        const char* tipoProcesso;
        bool comAbate;
        QDate validade;
    } casos[] = {
        { QVariant(), "D", true, etiqueta.addDays(10) },
        { QStringLiteral("E"), "D", true, etiqueta.addDays(10) },
        { QStringLiteral("A"), "D", true, abate.addDays(10) },
        { QStringLiteral("A"), "D", false, hoje_.addDays(10) },
        { QStringLiteral("A"), "T", true, hoje_.addDays(10) },
        { QVariant(), "T", true, hoje_.addDays(10) },
        { QStringLiteral("A"), "RE", true, hoje_.addDays(10) },
    };
    exec(QStringLiteral("update kavro_pcp.item_tabela_pcp set data_etiqueta = :e, dias_validade = 10 "
                        "where id_item_tabela_pcp = 1001"),
        { { "e", QDateTime(etiqueta, QTime(0, 0)) } });
    for (const auto& c : casos) {
        exec(QStringLiteral("update kavro_ven.produto set tipo_validade = :t where sequencial_produto = 1"),
            { { "t", c.tipoValidade } });
        exec(QStringLiteral("update kavro_pcp.item_tabela_pcp set data_abate = :a "
                            "where id_item_tabela_pcp = 1001"),
            { { "a", c.comAbate ? QVariant(QDateTime(abate, QTime(0, 0))) : QVariant() } });
        // an origin-"T" line's products are those of its orders' origin
        exec(QStringLiteral("update kavro_pcp.tabela_pcp set origem = :o"),
            { { "o", QString::fromLatin1(std::string_view(c.tipoProcesso) == "T" ? "T" : "P") } });
        exec(QStringLiteral(
            "update kavro_pcp.linha_producao set tipo_processo = 'D' where id_linha_producao = 1"));
        carrega(QStringLiteral("101")); // a reprocessing line goes on from this box's order
        exec(QStringLiteral(
                 "update kavro_pcp.linha_producao set tipo_processo = :t where id_linha_producao = 1"),
            { { "t", QString::fromLatin1(c.tipoProcesso) } });
        carrega(QStringLiteral("101"));
        const auto caso = ::testing::Message()
            << c.tipoValidade.toString().toStdString() << " " << c.tipoProcesso << " " << c.comAbate;
        ASSERT_EQ(p_->caixa.vERRO, QString()) << caso;
        EXPECT_EQ(p_->caixa.data_Validade.toDateTime().date(), c.validade) << caso;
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
        ASSERT_EQ(p_->caixa.vERRO, QString());
        p_->caixa.FNumeroCaixa = QString::number(1000100000 + n);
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
    // Today's lot 800 of `caixas` boxes of `peso` kg of order 100 (pre-labels 3, 7, 11, ...), with
    // room for `limite` kg and `amostras` samples.
    void loteComCaixas(int caixas, double peso, double limite, int amostras)
    {
        exec(QStringLiteral("delete from kavro_pcp.lote_separacao"));
        exec(
            QStringLiteral("update kavro_pcp.pre_etiqueta set id_lote_separacao = null, peso_liquido = null, "
                           "sequencia_etiqueta = null, amostra = null, ultima_etiqueta_lote = null"));
        loteExistente(800, 3, 1, 3, peso);
        exec(QStringLiteral("update kavro_pcp.lote_separacao set peso_limite_lote = :l, peso_produzido = :p, "
                            "total_amostras = :a where id_lote_separacao = 800"),
            { { "l", limite }, { "p", caixas * peso }, { "a", amostras } });
        for (int i = 1; i < caixas; ++i)
            exec(QStringLiteral(
                     "update kavro_pcp.pre_etiqueta set id_lote_separacao = 800, peso_liquido = :peso, "
                     "sequencia_etiqueta = :s, id_tabela_pcp = 100, data_criacao = :c "
                     "where id_pre_etiqueta = :pe"),
                { { "peso", peso }, { "s", i + 1 }, { "c", agora_.addSecs(-60) },
                    { "pe", 1000100003.0 + 4 * i } });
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
    EXPECT_EQ(p_->caixa.vERRO, QStringLiteral("ERROR_0020: Caixa selecionada para amostra."));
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
        EXPECT_EQ(p_->caixa.vERRO, QString());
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

// Another station's box on the same lot commits while this box is in work: the server adds both
// weights instead of this box writing back what it read before.
class LoteConcorrenteTest : public LoteSeparacaoTest
{
protected:
    bool emDisco() const override { return true; }
};

TEST_P(LoteConcorrenteTest, boxesOfTwoSessionsOnOneLotAddUp)
{
    destino(QStringLiteral("tempo_parada_lote = 1"));
    loteExistente(800, 3, 1, 3, 100);
    auto outra = testsupport::openSecondConnection(*conn_);
    std::future<QString> caixaEmCurso;
    {
        platform::db::Transaction outraCaixa(*outra);
        outra->execute(QStringLiteral("update kavro_pcp.lote_separacao set peso_produzido = peso_produzido + "
                                      "5 where id_lote_separacao = 800"));
        caixaEmCurso = std::async(std::launch::async, [this] {
            platform::db::Transaction unidade;
            caixa(7, 20);
            unidade.commit();
            return p_->caixa.vERRO;
        });
        testsupport::aguardaSessaoBloqueada(*outra, caixaEmCurso);
        outraCaixa.commit();
    }
    EXPECT_EQ(caixaEmCurso.get(), QString());
    EXPECT_NEAR(lote("peso_produzido", "id_lote_separacao = 800").toDouble(), 125, 1e-9);
}

// Another station's box chooses a lot of the same product and day first: it closes lot 800, which
// its box does not fit, and opens 801. This box's choice waits for it, then joins 801 after it:
// neither the same position twice nor lot 800 written open again.
TEST_P(LoteConcorrenteTest, twoSessionsChoosingALotTakeTurnsOnTheCurrentLot)
{
    destino(QStringLiteral("tempo_parada_lote = 1"));
    loteExistente(800, 3, 1, 3, 490);
    auto outra = testsupport::openSecondConnection(*conn_);
    const QDateTime dia(hoje_, QTime(0, 0));
    std::future<QString> caixaEmCurso;
    {
        platform::db::Transaction outraCaixa(*outra);
        outra->execute(QStringLiteral("select trava_lote_separacao(3, :d) as x"), valores({ { "d", dia } }));
        caixaEmCurso = std::async(std::launch::async, [this] {
            platform::db::Transaction unidade;
            caixa(7, 5);
            unidade.commit();
            return p_->caixa.vERRO;
        });
        testsupport::aguardaSessaoBloqueada(*outra, caixaEmCurso);
        outra->execute(QStringLiteral("update kavro_pcp.lote_separacao set situacao = 'F' where id_lote_separacao = 800"));
        outra->execute(QStringLiteral("insert into kavro_pcp.lote_separacao (id_lote_separacao, codigo_empresa, "
                                      "data_lote, sequencial_produto, sequencia_lote, peso_limite_lote, peso_produzido, "
                                      "total_amostras, situacao) values (801, 1, :d, 3, 2, 500, 20, 0, 'A')"),
            valores({ { "d", dia } }));
        outra->execute(QStringLiteral("update kavro_pcp.pre_etiqueta set id_lote_separacao = 801, peso_liquido = 20, "
                                      "sequencia_etiqueta = 1, id_tabela_pcp = 100, data_criacao = :c "
                                      "where id_pre_etiqueta = 1000100011"),
            valores({ { "c", agora_ } }));
        outraCaixa.commit();
    }
    EXPECT_EQ(caixaEmCurso.get(), QString());
    EXPECT_EQ(preEtiqueta(7, "id_lote_separacao").toDouble(), 801);
    EXPECT_EQ(preEtiqueta(7, "sequencia_etiqueta").toInt(), 2);
    EXPECT_EQ(lote("situacao", "id_lote_separacao = 800").toString(), QStringLiteral("F"));
    EXPECT_NEAR(lote("peso_produzido", "id_lote_separacao = 800").toDouble(), 490, 1e-9);
    EXPECT_NEAR(lote("peso_produzido", "id_lote_separacao = 801").toDouble(), 25, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Backends, LoteConcorrenteTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
    testsupport::backendName);

// A company whose day starts at 06:00 books a box weighed at 03:40 on the day before: the lot of
// that day, whose boxes are stamped with today's early hours, goes on.
TEST_P(LoteSeparacaoTest, boxBeforeTheDaysStartJoinsTheRunningLotOfTheDayBefore)
{
    exec(QStringLiteral("update kavro_pcp.parametros set hora_inicio_dia = '06:00'"));
    destino(QStringLiteral("tempo_parada_lote = 1"));
    const QDate ontem = hoje_.addDays(-1);
    exec(
        QStringLiteral(
            "insert into kavro_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote, "
            "sequencial_produto, sequencia_lote, peso_limite_lote, peso_produzido, total_amostras, situacao) "
            "values (800, 1, :d, 3, 1, 500, 100, 0, 'A')"),
        { { "d", QDateTime(ontem, QTime(0, 0)) } });
    exec(QStringLiteral(
             "update kavro_pcp.pre_etiqueta set id_lote_separacao = 800, peso_liquido = 100, "
             "sequencia_etiqueta = 1, id_tabela_pcp = 100, data_criacao = :c where id_pre_etiqueta = "
             "1000100003"),
        { { "c", QDateTime(hoje_, QTime(3, 30)) } });
    agora_ = QDateTime(hoje_, QTime(3, 40));
    caixa(7, 20);
    EXPECT_EQ(p_->caixa.vERRO, QString());
    EXPECT_EQ(preEtiqueta(7, "id_lote_separacao").toDouble(), 800);
    EXPECT_EQ(preEtiqueta(7, "sequencia_etiqueta").toInt(), 2);
    EXPECT_NEAR(lote("peso_produzido", "id_lote_separacao = 800").toDouble(), 120, 1e-9);
}

// Lots are per product and day, orders are not: the current lot, opened meanwhile by another
// order's box, holds none of this order's boxes. The box takes its order's newest lot's figures
// (weight, position, time) and goes on in the current lot.
TEST_P(LoteSeparacaoTest, newerLotOfAnotherOrderLeavesTheFiguresToTheOrdersOwnLot)
{
    destino(QStringLiteral("tempo_parada_lote = 1"));
    loteExistente(800, 3, 1, 3, 100);
    exec(QStringLiteral("update kavro_pcp.pre_etiqueta set sequencia_etiqueta = 5 where id_pre_etiqueta = 1000100003"));
    loteExistente(801, 3, 2, 11, 50);
    exec(QStringLiteral("update kavro_pcp.pre_etiqueta set id_tabela_pcp = 101 where id_pre_etiqueta = 1000100011"));
    caixa(7, 20);
    EXPECT_EQ(p_->caixa.vERRO, QString());
    EXPECT_EQ(preEtiqueta(7, "id_lote_separacao").toDouble(), 801);
    EXPECT_EQ(preEtiqueta(7, "sequencia_etiqueta").toInt(), 6);
    EXPECT_NEAR(lote("peso_produzido", "id_lote_separacao = 801").toDouble(), 70, 1e-9);
    EXPECT_EQ(lote("situacao", "id_lote_separacao = 801").toString(), QStringLiteral("A"));
}

TEST_P(LoteSeparacaoTest, sampleNotTakenWhenOnlyFirstBoxesAreCollected)
{
    destino(QStringLiteral("utiliza_coleta_lote = 1, coleta_primeira_caixa_lote = 1, tempo_parada_lote = 1"));
    loteExistente(800, 3, 1, 3, 100);
    caixa(7, 20);
    EXPECT_EQ(p_->caixa.vERRO, QStringLiteral("ERROR_0018: Coleta de amostra não realizada!"));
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
    EXPECT_EQ(p_->caixa.vERRO, QStringLiteral("ERROR_0020: Caixa selecionada para amostra."));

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
    EXPECT_EQ(p_->caixa.vERRO,
        QStringLiteral(
            "ERROR_0022: Operação não permitida! A O.P ( 201 ), falta pesar 1,234.50 Kg, é necessário "
            "concluir a mesma!"));
    EXPECT_TRUE(preEtiqueta(3, "id_lote_separacao").isNull());

    // the box's own order without room left
    exec(QStringLiteral("update kavro_pcp.pre_etiqueta set id_lote_separacao = 1, peso_liquido = 1490, "
                        "id_tabela_pcp = 101 where id_pre_etiqueta = 1000100011"));
    caixa(3, 20);
    EXPECT_EQ(p_->caixa.vERRO,
        QStringLiteral("ERROR_0021: Esta O.P já atingiu a quantidade de peso programada para este produto!"));
}

// The box after which the next one of the lot's mean weight would not fit is the lot's last:
// it closes the lot and is the sample when the destination collects the last box.
TEST_P(LoteSeparacaoTest, lastBoxOfTheLotIsSampledWhenTheDestinationCollectsIt)
{
    const struct {
        int coletaUltima;
        double peso;
        bool ultima;
        const char* erro;
    } casos[] = {
        { 1, 9.99, false, "ERROR_0018" }, // 80 + 9.99 + mean 20 stays within 110
        { 1, 10.01, true, "ERROR_0020" },
        { 0, 10.01, true, "ERROR_0018" },
    };
    for (const auto& c : casos) {
        destino(QStringLiteral("utiliza_coleta_lote = 1, coleta_ultima_caixa_lote = %1").arg(c.coletaUltima));
        loteComCaixas(4, 20, 110, 1);
        caixa(99, c.peso);
        const auto caso = ::testing::Message() << c.coletaUltima << " " << c.peso;
        EXPECT_EQ(p_->caixa.vERRO.left(10), QString::fromLatin1(c.erro)) << caso;
        EXPECT_EQ(preEtiqueta(99, "id_lote_separacao").toDouble(), 800) << caso;
        EXPECT_EQ(preEtiqueta(99, "sequencia_etiqueta").toInt(), 5) << caso;
        EXPECT_EQ(preEtiqueta(99, "amostra").toString(),
            QString::fromLatin1(c.coletaUltima && c.ultima ? "S" : "N"))
            << caso;
        EXPECT_EQ(
            lote("situacao", "id_lote_separacao = 800").toString(), QString::fromLatin1(c.ultima ? "F" : "A"))
            << caso;
    }
}

// A box is the sample once its order's item is complete with the next box of the mean weight;
// its pre-label is marked its order's last while the lot still wants samples and the order is
// not complete.
TEST_P(LoteSeparacaoTest, completeOrderTakesTheSampleAndMarksItsLastPreLabel)
{
    const struct {
        double produzir; // kilograms
        int amostrasLote;
        int amostrasColetadas;
        const char* erro;
        int ultimaEtiqueta;
    } casos[] = {
        { 100.01, 1, 0, "ERROR_0018", 0 }, // 80 produced + mean 20 below what is to produce
        { 100, 1, 0, "ERROR_0020", 1 },
        { 100000, 1, 1, "ERROR_0018", 1 }, // the lot's samples are taken
        { 100000, 0, 0, "ERROR_0018", 1 },
        { 100000, 2, 1, "ERROR_0018", 0 },
    };
    destino(QStringLiteral("utiliza_coleta_lote = 1"));
    for (const auto& c : casos) {
        exec(QStringLiteral("update kavro_pcp.item_tabela_pcp set tipo_unidade_medida = 'P', "
                            "quantidade_produzir = :q where id_item_tabela_pcp = 1003"),
            { { "q", c.produzir } });
        loteComCaixas(4, 20, 500, c.amostrasLote);
        if (c.amostrasColetadas > 0)
            exec(QStringLiteral(
                "update kavro_pcp.pre_etiqueta set amostra = 'S' where id_pre_etiqueta = 1000100003"));
        caixa(99, 20);
        const auto caso = ::testing::Message()
            << c.produzir << " " << c.amostrasLote << " " << c.amostrasColetadas;
        EXPECT_EQ(p_->caixa.vERRO.left(10), QString::fromLatin1(c.erro)) << caso;
        EXPECT_EQ(preEtiqueta(99, "id_lote_separacao").toDouble(), 800) << caso;
        EXPECT_EQ(preEtiqueta(99, "ultima_etiqueta_lote").toInt(), c.ultimaEtiqueta) << caso;
    }
}

// Lots per order: a box that would take its order's weight in the current lot above what the
// item is to produce is refused and leaves lot and pre-label as they were; a lot opened by the
// order takes its quantity as the limit.
TEST_P(LoteSeparacaoTest, orderLotRefusesTheBoxAboveTheQuantityToProduce)
{
    const struct {
        bool comLote;
        double peso;
        bool recusa;
    } casos[] = { { true, 20, false }, { true, 20.01, true }, { false, 200, false } };
    destino(QStringLiteral("controle_lote_por_op = 1"));
    exec(QStringLiteral(
        "update kavro_pcp.item_tabela_pcp set tipo_unidade_medida = 'P', quantidade_produzir = 100 "
        "where id_item_tabela_pcp = 1003"));
    for (const auto& c : casos) {
        loteComCaixas(4, 20, 500, 0);
        if (!c.comLote)
            exec(QStringLiteral("delete from kavro_pcp.lote_separacao"));
        caixa(99, c.peso);
        const auto caso = ::testing::Message() << c.comLote << " " << c.peso;
        if (c.recusa) {
            EXPECT_EQ(p_->caixa.vERRO,
                QStringLiteral(
                    "ERROR_0021: Esta O.P já atingiu a quantidade de peso programada para este produto!"))
                << caso;
            EXPECT_TRUE(preEtiqueta(99, "id_lote_separacao").isNull()) << caso;
            EXPECT_NEAR(lote("peso_produzido", "id_lote_separacao = 800").toDouble(), 80, 1e-9) << caso;
            continue;
        }
        EXPECT_EQ(p_->caixa.vERRO, QString()) << caso;
        const QString seu
            = QStringLiteral("id_lote_separacao = %1").arg(preEtiqueta(99, "id_lote_separacao").toDouble());
        EXPECT_NEAR(lote("peso_produzido", seu).toDouble(), c.comLote ? 80 + c.peso : c.peso, 1e-9) << caso;
        if (!c.comLote) {
            EXPECT_EQ(lote("peso_limite_lote", seu).toDouble(), 100) << caso;
        }
    }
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
    }
    void criaProcessamento() override
    {
        ProcessamentoCaixaTest::criaProcessamento();
        p_->janela.nomeTerminal = QStringLiteral("ESTACAOTESTE");
        p_->criarEtiqueta = [this](const TEtiqueta& etq) {
            etiquetas_.append(etq);
            platform::EndSignal fim;
            fim.set();
            return fim;
        };
    }
    // `respondida`: a rejected box's answer went out, as the reading thread's error path sends it.
    QString processa(const QString& texto, bool respondida = true)
    {
        p_->caixa.vERRO.clear();
        p_->caixa.FRetorno = texto;
        p_->ProcessaCaixa();
        if (respondida && !p_->caixa.vERRO.isEmpty())
            p_->CaixaRespondida();
        return p_->caixa.vERRO;
    }
    int conta(const QString& tabela, const QString& where)
    {
        return valor(QStringLiteral("select count(*) from %1 where %2").arg(tabela, where)).toInt();
    }
    // A column of the newest lot entry.
    QVariant ultimaCaixa(const QString& coluna)
    {
        return valor(
            QStringLiteral("select %1 from kavro_pcp.lote_entrada order by id_lote_entrada desc limit 1")
                .arg(coluna));
    }
    // Piece control of the domestic destination, item 1001 (factor 1) of order 100 with that many
    // heads deboned.
    void controlePecas(int cabecas)
    {
        exec(QStringLiteral(
            "update kavro_pec.destino_abate set utiliza_controle_peca = 1 where id_destino_abate = 1"));
        exec(QStringLiteral("update kavro_pcp.item_tabela_pcp set fator_rastreabilidade_desossa = 1 "
                            "where id_item_tabela_pcp = 1001"));
        exec(QStringLiteral(
            "insert into kavro_pcp.ordem_producao (id_ordem_producao, id_tabela_pcp, id_linha_producao) "
            "values (1, 100, 1)"));
        for (int i = 1; i <= cabecas; ++i)
            exec(QStringLiteral("insert into kavro_pec.pesagem_desossa (id_pesagem_desossa, "
                                "id_ordem_producao, sequencial_produto) values (:i, 1, 1)"),
                { { "i", i } });
    }
    // The box work's database reached through a proxy of the server that fails the network on request.
    testsupport::ProxyPostgres& viaProxy()
    {
        proxy_ = std::make_unique<testsupport::ProxyPostgres>(testsupport::pgServerUri());
        atraves_ = platform::db::Connection::open(proxy_->uri(conn_->target()));
        database_->setHandle(atraves_.get());
        return *proxy_;
    }
    void TearDown() override
    {
        ProcessamentoCaixaTest::TearDown();
        atraves_.reset();
        proxy_.reset();
    }
    // The rejection's error record written in the box's unit, as the reading thread writes it.
    void registraRejeicaoNaUnidade()
    {
        p_->registraRejeicao = [this] {
            platform::db::Query q;
            q.setSql(QStringLiteral("insert into kavro_pcp.producao_automatica (id_producao_automatica, mensagem_erro)\n"
                                    "values (nextval('kavro_pcp.sq_producao_automatica'), :erro)\n"
                                    "returning id_producao_automatica"));
            q.paramByName(QStringLiteral("erro")).setAsString(p_->caixa.vERRO);
            q.open();
            return q.fieldByName(QStringLiteral("id_producao_automatica")).asFloat();
        };
    }
    std::unique_ptr<testsupport::ProxyPostgres> proxy_;
    std::unique_ptr<platform::db::Connection> atraves_;
    // A lot separation (800, open unless told) of product 103 holding `peso` kg, from one box (pre-label
    // 1000100007) a minute ago.
    void loteAberto(double peso = 40, const QString& situacao = QStringLiteral("A"))
    {
        exec(QStringLiteral("insert into kavro_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote, "
                            "sequencial_produto, sequencia_lote, peso_limite_lote, peso_produzido, total_amostras, "
                            "situacao) values (800, 1, :d, 3, 1, 500, :peso, 0, :situacao)"),
            { { "d", QDateTime(hoje_, QTime(0, 0)) }, { "peso", peso }, { "situacao", situacao } });
        exec(QStringLiteral("update kavro_pcp.pre_etiqueta set id_lote_separacao = 800, peso_liquido = :peso, "
                            "sequencia_etiqueta = 1, id_tabela_pcp = 100, data_criacao = :c "
                            "where id_pre_etiqueta = 1000100007"),
            { { "c", agora_.addSecs(-60) }, { "peso", peso } });
    }
    // The next box's label does not go out; `entretanto` runs while it is being printed, the box
    // committed. The labels after it go out.
    void falhaProximaEtiqueta(std::function<void()> entretanto = {})
    {
        p_->criarEtiqueta = [this, entretanto, boas = p_->criarEtiqueta](const TEtiqueta&) {
            if (entretanto)
                entretanto();
            p_->criarEtiqueta = boas;
            platform::EndSignal fim;
            fim.set(QStringLiteral("Problemas ao enviar dados para a impressora !"));
            return fim;
        };
    }
    QVariant lote(double id, const char* coluna)
    {
        return valor(QStringLiteral("select %1 from kavro_pcp.lote_separacao where id_lote_separacao = :id")
                         .arg(QLatin1String(coluna)),
            { { "id", id } });
    }
    QVariant preEtiqueta(qint64 id, const char* coluna)
    {
        return valor(QStringLiteral("select %1 from kavro_pcp.pre_etiqueta where id_pre_etiqueta = :id")
                         .arg(QLatin1String(coluna)),
            { { "id", double(id) } });
    }
    QList<TEtiqueta> etiquetas_;
    // What a box left behind, removed so that the same reading can be tried again.
    void esqueceCaixas()
    {
        for (const char* tabela : { "producao_automatica", "lote_entrada", "lote_entrada_nao_impresso" })
            exec(QStringLiteral("delete from kavro_pcp.%1").arg(QLatin1String(tabela)));
        exec(QStringLiteral(
            "update kavro_pcp.item_tabela_pcp set situacao = 'A' where id_item_tabela_pcp = 1001"));
    }
    // A scheduler for the box's real label run, with the printers of the station's port.
    void filas(testsupport::PrivateCups& cups)
    {
        ASSERT_TRUE(cups.running()) << cups.error().toStdString();
        exec(QStringLiteral("update kavro_pcp.item_tabela_pcp set quantidade_produzir = null where "
                            "id_item_tabela_pcp = 1001"));
        platform::Printers::resetSelection();
        p_->criarEtiqueta = nullptr;
    }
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

// A box's line is read with its pre-label when it is the last box's: each box still gets its own
// pre-label's line, as the line stands now.
TEST_P(ValidacaoCaixaTest, eachBoxReadsItsOwnPreLabelsLineAsItStandsNow)
{
    const QString erro0014 = QStringLiteral("ERROR_0014");
    EXPECT_EQ(processa(leitura("000000101", 1000100001, "10", "12345")), QString());
    exec(QStringLiteral("update kavro_pcp.linha_producao set ativa = 0 where id_linha_producao = 2"));
    EXPECT_EQ(processa(leitura("000000101", 1000200001, "10", "12345")).left(10), erro0014) << "line 2's own";
    EXPECT_EQ(processa(leitura("000000101", 1000100002, "10", "12345")), QString()) << "back on line 1";
    exec(QStringLiteral("update kavro_pcp.linha_producao set ativa = 0 where id_linha_producao = 1"));
    EXPECT_EQ(processa(leitura("000000101", 1000100003, "10", "12345")).left(10), erro0014) << "line 1 now";
    EXPECT_EQ(conta(QStringLiteral("kavro_pcp.lote_entrada"), QStringLiteral("1 = 1")), 2);
}

// A box's product details are read with its order search for the last box's order item: each box
// still gets those of the item its search chose, as they stand now.
TEST_P(ValidacaoCaixaTest, eachBoxReadsItsOwnItemsDetailsAsTheyStandNow)
{
    EXPECT_EQ(processa(leitura("000000101", 1000100001, "10", "12345")), QString());
    exec(QStringLiteral("update kavro_pcp.item_tabela_pcp set qtd_maxima_pecas = 5 where id_item_tabela_pcp = 1001"));
    EXPECT_EQ(processa(leitura("000000101", 1000100002, "10", "12345")).left(10), QStringLiteral("ERROR_0012"))
        << "the item's limits of now";
    EXPECT_EQ(processa(leitura("000000104", 1000100004, "10", "11500")), QString()) << "another item's";
    EXPECT_EQ(processa(leitura("000000101", 1000100003, "05", "12345")), QString()) << "back on the first item";
    const auto itens = conn_->execute(QStringLiteral(
        "select id_item_tabela_pcp, peso, peso_padrao_real from kavro_pcp.lote_entrada order by id_lote_entrada"));
    ASSERT_EQ(itens.rows.size(), 3);
    EXPECT_DOUBLE_EQ(itens.rows[0][0].toDouble(), 1001);
    EXPECT_NE(itens.rows[1][0].toDouble(), 1001);
    EXPECT_DOUBLE_EQ(itens.rows[1][1].toDouble(), 10) << "the standard weight of product 104's details";
    EXPECT_DOUBLE_EQ(itens.rows[1][2].toDouble(), 11);
    EXPECT_DOUBLE_EQ(itens.rows[2][0].toDouble(), 1001);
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

// The label prints the factory code after the number when the company says so, as the box's own
// number statement read it: a change of the setting reaches the next box's number and label alike.
TEST_P(ValidacaoCaixaTest, labelAndNumberFollowTheCompanysFactoryCodeSetting)
{
    exec(QStringLiteral("update kavro_pcp.item_tabela_pcp set quantidade_produzir = null"));
    const struct {
        int imprime;
        qint64 preEtiqueta;
        int digitos;
    } casos[] = { { 1, 1000100001, 11 }, { 0, 1000100002, 8 }, { 1, 1000100003, 11 } };
    for (const auto& c : casos) {
        exec(QStringLiteral("update kavro_pcp.parametro_numero_etiqueta set imprime_empresa = :i"),
            { { "i", c.imprime } });
        etiquetas_.clear();
        ASSERT_EQ(processa(leitura("000000101", c.preEtiqueta, "10", "12345")), QString());
        ASSERT_EQ(etiquetas_.size(), 1);
        EXPECT_EQ(etiquetas_[0].imprimeCodigoFabricaCodBar, c.imprime == 1) << c.preEtiqueta;
        EXPECT_EQ(etiquetas_[0].numeroCaixa.size(), c.digitos) << c.preEtiqueta;
        EXPECT_EQ(etiquetas_[0].numeroCaixa, ultimaCaixa(QStringLiteral("numero_caixa")).toString());
    }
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

// A wanted label that did not go out: nothing of the box stays accepted. Its record becomes its one
// error record naming the cause, its lot entry is filed as not printed and the item it concluded is
// open again; sent again once labels print, it counts once.
TEST_P(ValidacaoCaixaTest, aBoxWhoseLabelDidNotGoOutIsTakenBackAndCountsOnceWhenSentAgain)
{
    using Etiqueta = std::function<platform::EndSignal(const TEtiqueta&)>;
    const struct {
        const char* motivo;
        Etiqueta etiqueta;
    } casos[] = {
        { "Problemas ao abrir a porta 9100 da impressora !",
            [](const TEtiqueta&) {
                platform::EndSignal fim;
                fim.set(QStringLiteral("Problemas ao abrir a porta 9100 da impressora !"));
                return fim;
            } },
        { "sem thread", [](const TEtiqueta&) -> platform::EndSignal { throw std::runtime_error("sem thread"); } },
        { "sem resposta da impressão", [](const TEtiqueta&) { return platform::EndSignal(); } },
    };
    platform::Settings::instance().setValue(QStringLiteral("station/label_timeout_s"), 1);
    exec(QStringLiteral(
        "update kavro_pcp.item_tabela_pcp set quantidade_produzir = null where id_item_tabela_pcp = 1001"));
    const QString texto = leitura("000000101", 1000100001, "10", "12345");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.motivo);
        const QString erro = QStringLiteral("ERROR_9992: Erro na impressão da etiqueta testeira - ")
            + QString::fromUtf8(c.motivo);
        const auto labelsOk = p_->criarEtiqueta;
        p_->criarEtiqueta = c.etiqueta;
        EXPECT_EQ(processa(texto), erro);
        EXPECT_EQ(conta("kavro_pcp.lote_entrada", "1 = 1"), 0);
        EXPECT_EQ(conta("kavro_pcp.lote_entrada_nao_impresso", "1 = 1"), 1);
        EXPECT_EQ(valor(QStringLiteral("select motivo from kavro_pcp.lote_entrada_nao_impresso")).toString(),
            QString::fromUtf8(c.motivo));
        EXPECT_EQ(conta("kavro_pcp.producao_automatica", "1 = 1"), 1);
        ASSERT_TRUE(p_->registroRejeicao);
        EXPECT_EQ(conta("kavro_pcp.producao_automatica",
                      QStringLiteral("id_producao_automatica = %1 and id_pre_etiqueta = 1000100001 and "
                                     "id_lote_entrada is null and mensagem_erro = '%2'")
                          .arg(*p_->registroRejeicao)
                          .arg(erro)),
            1);
        EXPECT_EQ(p_->caixa.vIdLoteEntrada, 0);
        EXPECT_EQ(valor(QStringLiteral(
                            "select situacao from kavro_pcp.item_tabela_pcp where id_item_tabela_pcp = 1001"))
                      .toString(),
            QStringLiteral("A"));
        EXPECT_EQ(valor(QStringLiteral("select qtd_caixas_produzidas from kavro_pcp.item_tabela_pcp "
                                       "where id_item_tabela_pcp = 1001"))
                      .toDouble(),
            0);

        p_->criarEtiqueta = labelsOk;
        EXPECT_EQ(processa(texto), QString());
        EXPECT_EQ(valor(QStringLiteral(
                            "select situacao from kavro_pcp.item_tabela_pcp where id_item_tabela_pcp = 1001"))
                      .toString(),
            QStringLiteral("C"));
        EXPECT_EQ(processa(texto).left(10), QStringLiteral("ERROR_0005"));
        EXPECT_EQ(conta("kavro_pcp.lote_entrada", "1 = 1"), 1);
        EXPECT_EQ(conta("kavro_pcp.producao_automatica", "mensagem_erro = 'Gerado Lote Entrada'"), 1);
        for (const char* tabela : { "producao_automatica", "lote_entrada", "lote_entrada_nao_impresso" })
            exec(QStringLiteral("delete from kavro_pcp.%1").arg(QLatin1String(tabela)));
        exec(QStringLiteral("update kavro_pcp.item_tabela_pcp set situacao = 'A' where id_item_tabela_pcp = 1001"));
    }
    platform::Settings::instance().remove(QStringLiteral("station/label_timeout_s"));
}

// On a lot-separation line the box taken back leaves its pre-label and the running lot (one box of
// 40 kg) as they were.
TEST_P(ValidacaoCaixaTest, aBoxTakenBackLeavesItsPreLabelAndLotAsTheyWere)
{
    loteAberto();
    const QString colunas = QStringLiteral("peso_liquido, tara, pecas, id_lote_separacao, data_criacao, "
                                           "sequencia_etiqueta, amostra, amostra_automatica, ultima_etiqueta_lote, "
                                           "id_tabela_pcp");
    const auto preEtiqueta = [&] {
        return conn_->execute(
            QStringLiteral("select %1 from kavro_pcp.pre_etiqueta where id_pre_etiqueta = 1000100003").arg(colunas))
            .rows;
    };
    const auto antes = preEtiqueta();
    const auto labelsOk = p_->criarEtiqueta;
    p_->criarEtiqueta = [](const TEtiqueta&) {
        platform::EndSignal fim;
        fim.set(QStringLiteral("Problemas ao enviar dados para a impressora !"));
        return fim;
    };
    const QString texto = leitura("000000103", 1000100003, "10", "20500");
    ASSERT_EQ(processa(texto).left(10), QStringLiteral("ERROR_9992"));
    EXPECT_EQ(preEtiqueta(), antes);
    EXPECT_DOUBLE_EQ(valor(QStringLiteral("select sum(peso_produzido) from kavro_pcp.lote_separacao")).toDouble(), 40);
    EXPECT_EQ(valor(QStringLiteral("select situacao from kavro_pcp.lote_separacao where id_lote_separacao = 800"))
                  .toString(),
        QStringLiteral("A"));

    p_->criarEtiqueta = labelsOk;
    EXPECT_EQ(processa(texto), QString());
    EXPECT_EQ(valor(QStringLiteral("select id_lote_separacao from kavro_pcp.pre_etiqueta "
                                   "where id_pre_etiqueta = 1000100003"))
                  .toDouble(),
        800);
    EXPECT_DOUBLE_EQ(valor(QStringLiteral("select peso_produzido from kavro_pcp.lote_separacao "
                                          "where id_lote_separacao = 800"))
                         .toDouble(),
        40 + valor(QStringLiteral("select peso from kavro_pcp.lote_entrada")).toDouble());
}

// The network fails as the taking back of a box without label commits, after the server got it:
// once the session is back, the box is not taken back a second time (its lot would lose its weight
// twice).
TEST_P(ValidacaoCaixaTest, aBoxTakenBackAsTheNetworkFailedIsTakenBackOnce)
{
    if (GetParam() != Backend::Postgres)
        GTEST_SKIP() << "an embedded database has no network to fail";
    testsupport::ProxyPostgres& proxy = viaProxy();
    loteAberto();
    // The label fails once the box is committed: its taking back is the next commit.
    p_->criarEtiqueta = [&proxy](const TEtiqueta&) {
        proxy.cortaNoCommit(true);
        platform::EndSignal fim;
        fim.set(QStringLiteral("Problemas ao enviar dados para a impressora !"));
        return fim;
    };
    ASSERT_EQ(processa(leitura("000000103", 1000100003, "10", "20500")).left(10), QStringLiteral("ERROR_9992"));
    EXPECT_TRUE(proxy.cortou());
    EXPECT_DOUBLE_EQ(valor(QStringLiteral("select peso_produzido from kavro_pcp.lote_separacao")).toDouble(), 40);
    EXPECT_EQ(conta("kavro_pcp.lote_entrada", "1 = 1"), 0);
    EXPECT_EQ(conta("kavro_pcp.producao_automatica", "id_lote_entrada is null and mensagem_erro like 'ERROR_9992%'"), 1);
}

// A box that opened a new lot is taken back with its lot: the day's next lot takes the sequence
// again, and the lot the box closed is open again when it would still take boxes. A lot its own
// last box closed stays closed, and a closed lot takes no further box.
TEST_P(ValidacaoCaixaTest, aBoxThatOpenedALotIsTakenBackWithIt)
{
    const struct {
        const char* situacaoAntes;
        bool continuaNoLoteAnterior; // the next box
    } casos[] = { { "A", true }, { "F", false } };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.situacaoAntes);
        exec(QStringLiteral("delete from kavro_pcp.lote_separacao"));
        exec(QStringLiteral("delete from kavro_pcp.lote_entrada"));
        exec(QStringLiteral("delete from kavro_pcp.producao_automatica"));
        exec(QStringLiteral("update kavro_pcp.pre_etiqueta set id_lote_separacao = null, sequencia_etiqueta = null"));
        loteAberto(490, QString::fromLatin1(c.situacaoAntes));
        falhaProximaEtiqueta();
        // 20 kg net do not fit in 490 of 500: a new lot
        ASSERT_EQ(processa(leitura("000000103", 1000100003, "10", "20500")).left(10), QStringLiteral("ERROR_9992"));
        EXPECT_EQ(conta("kavro_pcp.lote_separacao", "1 = 1"), 1) << "the box's lot went with it";
        EXPECT_EQ(lote(800, "situacao").toString(), QString::fromLatin1(c.situacaoAntes));
        EXPECT_DOUBLE_EQ(lote(800, "peso_produzido").toDouble(), 490);
        EXPECT_TRUE(preEtiqueta(1000100003, "id_lote_separacao").isNull());

        // 9.5 kg net fit
        ASSERT_EQ(processa(leitura("000000103", 1000100011, "10", "10000")), QString());
        const double seu = preEtiqueta(1000100011, "id_lote_separacao").toDouble();
        if (c.continuaNoLoteAnterior) {
            EXPECT_EQ(seu, 800);
            EXPECT_EQ(preEtiqueta(1000100011, "sequencia_etiqueta").toInt(), 2);
            EXPECT_DOUBLE_EQ(lote(800, "peso_produzido").toDouble(), 499.5);
        } else {
            EXPECT_NE(seu, 800);
            EXPECT_EQ(lote(seu, "sequencia_lote").toInt(), 2) << "the sequence the taken back lot had";
            EXPECT_EQ(preEtiqueta(1000100011, "sequencia_etiqueta").toInt(), 1);
        }
        EXPECT_LE(conta("kavro_pcp.lote_separacao", "situacao = 'A'"), 1);
    }
}

// The box was its lot's last: the lot it closed is open again without it.
TEST_P(ValidacaoCaixaTest, theLastBoxOfALotTakenBackReopensItsLot)
{
    loteAberto(470);
    falhaProximaEtiqueta();
    // 470 + 20 and the lot's mean weight of 470 would not fit: the box closes the lot
    ASSERT_EQ(processa(leitura("000000103", 1000100003, "10", "20500")).left(10), QStringLiteral("ERROR_9992"));
    EXPECT_EQ(lote(800, "situacao").toString(), QStringLiteral("A"));
    EXPECT_DOUBLE_EQ(lote(800, "peso_produzido").toDouble(), 470);
    EXPECT_EQ(conta("kavro_pcp.lote_separacao", "1 = 1"), 1);
}

// The random sample positions drawn for a new lot go with a box's unit that is rolled back, and
// are the thread's once a unit that drew them commits.
TEST_P(ValidacaoCaixaTest, randomPositionsOfABoxRolledBackAreForgotten)
{
    exec(QStringLiteral("update kavro_pec.destino_abate set utiliza_coleta_lote = 1, "
                        "coleta_aleatoria_caixa_lote = 1, qtde_caixa_coleta_lote = 2 where id_destino_abate = 2"));
    int sorteios = 0;
    p_->sorteio = [&](int, int high) {
        ++sorteios;
        return high - 1;
    };
    testsupport::injetaFalhaNoRegistroAceito(*conn_);
    const QString texto = leitura("000000103", 1000100003, "10", "20500");
    EXPECT_EQ(processa(texto).left(10), QStringLiteral("ERROR_9999"));
    EXPECT_EQ(sorteios, 2);
    EXPECT_TRUE(p_->posicoesAleatorias.isEmpty());
    EXPECT_EQ(p_->lotePosicoesAleatorias, 0);
    EXPECT_EQ(conta("kavro_pcp.lote_separacao", "1 = 1"), 0);

    exec(QStringLiteral("delete from kavro_pcp.falha_injetada"));
    EXPECT_EQ(processa(texto), QString());
    EXPECT_EQ(sorteios, 4);
    EXPECT_EQ(p_->posicoesAleatorias.size(), 2);
    EXPECT_EQ(p_->lotePosicoesAleatorias, preEtiqueta(1000100003, "id_lote_separacao").toDouble());
}

// Layout 0 asks for no label: what its run does leaves the box accepted.
TEST_P(ValidacaoCaixaTest, aBoxWithoutAWantedLabelStaysAccepted)
{
    exec(QStringLiteral("update kavro_pcp.item_tabela_pcp set id_layout_exp = null"));
    exec(QStringLiteral("update kavro_ven.layout_exp set ativo = 0"));
    p_->criarEtiqueta = [](const TEtiqueta&) {
        platform::EndSignal fim;
        fim.set(QStringLiteral("Verifique a existência do Layout Informado(0)!"));
        return fim;
    };
    EXPECT_EQ(processa(leitura("000000101", 1000100001, "10", "12345")), QString());
    EXPECT_EQ(conta("kavro_pcp.lote_entrada", "1 = 1"), 1);
}

// A failure between the box's writes: the accepted record's insert fails after the lot entry and
// the item's closing were written.
TEST_P(ValidacaoCaixaTest, failureBetweenTheBoxsWritesLeavesNothingAndTheResentBoxCountsOnce)
{
    testsupport::injetaFalhaNoRegistroAceito(*conn_);
    exec(QStringLiteral(
        "update kavro_pcp.item_tabela_pcp set quantidade_produzir = null where id_item_tabela_pcp = 1001"));
    int registrosDeErro = 0;
    p_->registraRejeicao = [&] { return double(++registrosDeErro); };
    const QString texto = leitura("000000101", 1000100001, "10", "12345");

    EXPECT_EQ(processa(texto).left(10), QStringLiteral("ERROR_9999"));
    EXPECT_EQ(registrosDeErro, 0) << "a failed box writes its error record in a unit of its own";
    EXPECT_FALSE(p_->registroRejeicao.has_value());
    EXPECT_EQ(p_->caixa.vIdLoteEntrada, 0);
    EXPECT_EQ(conta("kavro_pcp.lote_entrada", "1 = 1"), 0);
    EXPECT_EQ(conta("kavro_pcp.producao_automatica", "1 = 1"), 0);
    EXPECT_EQ(valor(QStringLiteral(
                        "select situacao from kavro_pcp.item_tabela_pcp where id_item_tabela_pcp = 1001"))
                  .toString(),
        QStringLiteral("A"))
        << "the item closed by the failed box";
    EXPECT_TRUE(etiquetas_.isEmpty());

    exec(QStringLiteral("delete from kavro_pcp.falha_injetada"));
    EXPECT_EQ(processa(texto), QString());
    EXPECT_EQ(processa(texto).left(10), QStringLiteral("ERROR_0005"));
    EXPECT_EQ(registrosDeErro, 1) << "the rejection's record commits with the box";
    EXPECT_EQ(conta("kavro_pcp.lote_entrada", "1 = 1"), 1);
    EXPECT_EQ(conta("kavro_pcp.producao_automatica", "id_lote_entrada is not null"), 1);
    EXPECT_EQ(etiquetas_.size(), 1);
}

// The server ends the station's session while a box is in work: the station reconnects, works
// the box again from its reading and records it once.
TEST_P(ValidacaoCaixaTest, aSessionEndedDuringTheBoxIsReconnectedAndTheBoxRecordedOnce)
{
    if (GetParam() != Backend::Postgres)
        GTEST_SKIP() << "an embedded database has no server to lose";
    testsupport::encerraSessaoNoPrimeiroRegistroAceito(*conn_);
    QStringList log;
    QStringList estados;
    p_->monitora = [&](const QString& linha) { log << linha; };
    p_->estado = [&](const QString& texto) { estados << texto; };
    EXPECT_EQ(processa(leitura("000000101", 1000100001, "10", "12345")), QString());
    EXPECT_EQ(
        estados, (QStringList { QStringLiteral("Banco de dados indisponível - reconectando"), QString() }));
    EXPECT_TRUE(log.contains(QStringLiteral("Banco de dados disponível"))) << log.join('\n').toStdString();
    EXPECT_EQ(conta("kavro_pcp.lote_entrada", "1 = 1"), 1);
    EXPECT_EQ(conta("kavro_pcp.producao_automatica", "1 = 1"), 1);
    EXPECT_EQ(etiquetas_.size(), 1);
}

// The network fails at the box's commit, once after the server committed it, once before the
// COMMIT reached it: either way, once the session is back, the box counts once, as the database
// holds it. Accepted: its label printed, no error record. Rejected (its error record goes with
// its unit): one error record.
TEST_P(ValidacaoCaixaTest, aBoxWhoseCommitMetANetworkFailureCountsOnce)
{
    if (GetParam() != Backend::Postgres)
        GTEST_SKIP() << "an embedded database has no network to fail";
    testsupport::ProxyPostgres& proxy = viaProxy();
    QStringList log;
    p_->monitora = [&](const QString& linha) { log << linha; };
    registraRejeicaoNaUnidade();

    // A factory code that is not a number leaves the line's boxes without numbers.
    const struct {
        bool commitChega;
        qint64 preEtiqueta;
        const char* peso;
        const char* erro;
        const char* fabrica;
    } casos[] = {
        { true, 1000100001, "12345", "", "001" },
        { false, 1000100005, "12345", "", "001" },
        { true, 1000100009, "1499", "ERROR_0008", "001" },
        { false, 1000100013, "1499", "ERROR_0008", "001" },
        { true, 1000100017, "12345", "", "F1" },
        { false, 1000100021, "12345", "", "F1" },
    };
    int aceitas = 0;
    int rejeitadas = 0;
    for (const auto& c : casos) {
        const auto caso = ::testing::Message()
            << (c.commitChega ? "committed " : "not committed ") << c.peso << " factory " << c.fabrica;
        exec(QStringLiteral("update kavro_pcp.linha_producao set codigo_fabrica = :f"), { { "f", c.fabrica } });
        proxy.cortaNoCommit(c.commitChega);
        EXPECT_EQ(processa(leitura("000000101", c.preEtiqueta, "10", c.peso)).left(10), QString::fromLatin1(c.erro))
            << caso;
        EXPECT_TRUE(proxy.cortou()) << caso;
        (*c.erro ? rejeitadas : aceitas) += 1;
        EXPECT_EQ(conta("kavro_pcp.lote_entrada", "1 = 1"), aceitas) << caso;
        EXPECT_EQ(conta("kavro_pcp.producao_automatica", "mensagem_erro = 'Gerado Lote Entrada'"), aceitas) << caso;
        EXPECT_EQ(conta("kavro_pcp.producao_automatica", "mensagem_erro like 'ERROR%'"), rejeitadas) << caso;
        EXPECT_EQ(etiquetas_.size(), aceitas) << caso;
        if (*c.erro)
            EXPECT_TRUE(p_->registroRejeicao.has_value()) << caso << ": the record the reading thread reports";
        else
            EXPECT_EQ(p_->caixa.vIdLoteEntrada, ultimaCaixa(QStringLiteral("id_lote_entrada")).toDouble()) << caso;
        if (!*c.erro) {
            EXPECT_EQ(etiquetas_.last().numeroCaixa.isEmpty(), QLatin1String(c.fabrica) == QLatin1String("F1")) << caso;
        }
    }
    EXPECT_TRUE(log.contains(QStringLiteral("Banco de dados disponível"))) << log.join('\n').toStdString();
}

// A database that stays away longer than the configured time: the box is a failure and the station
// is told it cannot ride the outage out.
TEST_P(ValidacaoCaixaTest, aDatabaseAwayBeyondTheLimitGivesUpAndSaysSo)
{
    if (GetParam() != Backend::Postgres)
        GTEST_SKIP() << "an embedded database has no server to lose";
    platform::Settings::instance().setValue(QStringLiteral("database/reconnect_limit_s"), 1);
    QStringList perdido;
    p_->bancoPerdido = [&](const QString& motivo) { perdido << motivo; };
    testsupport::cortaBanco(*conn_, true);
    EXPECT_EQ(processa(leitura("000000101", 1000100001, "10", "12345")).left(10), QStringLiteral("ERROR_9999"));
    testsupport::cortaBanco(*conn_, false);
    EXPECT_EQ(perdido, QStringList { QStringLiteral("Banco de dados indisponível há mais de 1 s") });
    platform::Settings::instance().remove(QStringLiteral("database/reconnect_limit_s"));
    conn_->reconnect();
    EXPECT_EQ(conta("kavro_pcp.lote_entrada", "1 = 1"), 0);
}

// The station dies with a box in course and starts again on the same state file.
class CaixaEmCursoTest : public ValidacaoCaixaTest
{
protected:
    void SetUp() override
    {
        ValidacaoCaixaTest::SetUp();
        exec(QStringLiteral("update kavro_pcp.item_tabela_pcp set quantidade_produzir = null"));
        reinicia();
    }
    // A new station on the controller line: what the state file says is resolved before its first reading.
    void reinicia()
    {
        criaProcessamento();
        p_->emCurso = TCaixaEmCurso(arquivo_);
        p_->controladorReenvia = true;
        p_->respondeLinha = [this] { ++respostas_; };
        const auto imprime = p_->criarEtiqueta;
        p_->criarEtiqueta = [this, imprime](const TEtiqueta& etq) {
            QFile f(arquivo_);
            durante_ = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            if (!criarEtiquetaFalha_)
                return imprime(etq);
            platform::EndSignal fim;
            fim.set(QStringLiteral("Problemas ao enviar dados para a impressora !"));
            return fim;
        };
        p_->ResolveCaixaEmCurso();
    }
    // The station died as its label printed: the state file as it was then.
    void morreDuranteEtiqueta()
    {
        ASSERT_FALSE(durante_.isEmpty());
        QFile f(arquivo_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(durante_);
    }
    int registros(const char* mensagem) { return conta("kavro_pcp.producao_automatica", QStringLiteral("mensagem_erro like '%1%'").arg(QLatin1String(mensagem))); }

    QTemporaryDir pasta_;
    QString arquivo_ = pasta_.filePath(QStringLiteral("caixa_em_curso_linha1.json"));
    QByteArray durante_;
    int respostas_ = 0;
    bool criarEtiquetaFalha_ = false;
};

// Committed, then the station died before its label was confirmed: the next start prints the label
// from the request it kept, and the controller's resend is answered as accepted, nothing written or
// printed again, also when the answer is lost once more. A box that is not the same reading is a
// second box on a used pre-label.
TEST_P(CaixaEmCursoTest, aBoxCommittedBeforeTheStationDiedGetsItsLabelAtTheNextStartAndItsResendIsAccepted)
{
    const QString texto = leitura("000000101", 1000100001, "10", "12345");
    ASSERT_EQ(processa(texto), QString());
    EXPECT_EQ(respostas_, 1);
    EXPECT_FALSE(QFile::exists(arquivo_)) << "answered: nothing left to resolve";
    ASSERT_NO_FATAL_FAILURE(morreDuranteEtiqueta());

    reinicia();
    ASSERT_EQ(etiquetas_.size(), 2) << "printed again: its print was not confirmed";
    EXPECT_EQ(etiquetas_[1].numeroCaixa, etiquetas_[0].numeroCaixa);
    EXPECT_EQ(etiquetas_[1].numeroCaixa, ultimaCaixa(QStringLiteral("numero_caixa")).toString());
    EXPECT_DOUBLE_EQ(etiquetas_[1].pesoLiquido, etiquetas_[0].pesoLiquido);
    EXPECT_EQ(etiquetas_[1].idLayoutImpressao, etiquetas_[0].idLayoutImpressao);
    EXPECT_EQ(respostas_, 1) << "no connection to answer on before the reading comes again";
    EXPECT_TRUE(QFile::exists(arquivo_));

    for (int vez = 0; vez < 2; ++vez) {
        EXPECT_EQ(processa(texto), QString()) << vez;
        EXPECT_EQ(respostas_, 2 + vez);
        EXPECT_EQ(etiquetas_.size(), 2) << vez;
        EXPECT_FALSE(QFile::exists(arquivo_)) << vez;
        EXPECT_EQ(conta("kavro_pcp.lote_entrada", "1 = 1"), 1) << vez;
        EXPECT_EQ(conta("kavro_pcp.producao_automatica", "1 = 1"), 1) << vez;
    }
    EXPECT_EQ(processa(leitura("000000101", 1000100001, "10", "12346")).left(10), QStringLiteral("ERROR_0005"));
}

// The station died before its commit reached the database: the next start forgets the box, and
// the controller's resend is worked as a new box.
TEST_P(CaixaEmCursoTest, aBoxNotCommittedWhenTheStationDiedIsWorkedWhenSentAgain)
{
    const QString texto = leitura("000000101", 1000100001, "10", "12345");
    ASSERT_EQ(processa(texto), QString());
    ASSERT_NO_FATAL_FAILURE(morreDuranteEtiqueta());
    for (const char* tabela : { "producao_automatica", "lote_entrada" })
        exec(QStringLiteral("delete from kavro_pcp.%1").arg(QLatin1String(tabela)));

    reinicia();
    EXPECT_EQ(etiquetas_.size(), 1);
    EXPECT_FALSE(QFile::exists(arquivo_));
    EXPECT_EQ(processa(texto), QString());
    EXPECT_EQ(etiquetas_.size(), 2);
    EXPECT_EQ(conta("kavro_pcp.lote_entrada", "1 = 1"), 1);
}

// The label printed at the next start fails: the box is taken back there, and the resend gets its
// rejection without a second error record.
TEST_P(CaixaEmCursoTest, aBoxWhoseLabelFailsAtTheNextStartIsTakenBackAndItsResendRejected)
{
    const QString texto = leitura("000000101", 1000100001, "10", "12345");
    ASSERT_EQ(processa(texto), QString());
    ASSERT_NO_FATAL_FAILURE(morreDuranteEtiqueta());
    criarEtiquetaFalha_ = true;
    reinicia();
    EXPECT_EQ(conta("kavro_pcp.lote_entrada", "1 = 1"), 0);
    EXPECT_EQ(registros("ERROR_9992"), 1);
    criarEtiquetaFalha_ = false;
    EXPECT_EQ(processa(texto, false).left(10), QStringLiteral("ERROR_9992"));
    ASSERT_TRUE(p_->registroRejeicao);
    EXPECT_EQ(registros("ERROR_9992"), 1);
    EXPECT_EQ(conta("kavro_pcp.producao_automatica", "1 = 1"), 1);
}

// A rejected box whose answer did not go out: its resend gets the same rejection and the record it
// has, not a second one.
TEST_P(CaixaEmCursoTest, aRejectedBoxWhoseAnswerWasLostIsRejectedOnceWhenSentAgain)
{
    registraRejeicaoNaUnidade();
    const QString texto = leitura("000000101", 1000100001, "10", "1499");
    ASSERT_EQ(processa(texto, false).left(10), QStringLiteral("ERROR_0008"));
    ASSERT_TRUE(p_->registroRejeicao);
    const double registro = *p_->registroRejeicao;
    EXPECT_TRUE(QFile::exists(arquivo_));

    reinicia();
    EXPECT_EQ(processa(texto, false).left(10), QStringLiteral("ERROR_0008"));
    ASSERT_TRUE(p_->registroRejeicao);
    EXPECT_EQ(*p_->registroRejeicao, registro);
    EXPECT_EQ(registros("ERROR"), 1);
    p_->CaixaRespondida();
    EXPECT_FALSE(QFile::exists(arquivo_));
}

// A box whose state cannot reach the disk is not committed: after a crash nothing could resolve it.
// A state file that is not one of ours is left alone and the line goes on.
TEST_P(CaixaEmCursoTest, aBoxWhoseStateCannotBeWrittenIsNotCommittedAndAForeignFileIsIgnored)
{
    const QString texto = leitura("000000101", 1000100001, "10", "12345");
    QFile comum(pasta_.filePath(QStringLiteral("arquivo_comum")));
    ASSERT_TRUE(comum.open(QIODevice::WriteOnly));
    comum.close();
    p_->emCurso = TCaixaEmCurso(comum.fileName() + QStringLiteral("/caixa.json"));
    EXPECT_EQ(processa(texto).left(10), QStringLiteral("ERROR_9999"));
    EXPECT_EQ(conta("kavro_pcp.lote_entrada", "1 = 1"), 0);
    EXPECT_TRUE(etiquetas_.isEmpty());

    QFile estranho(arquivo_);
    ASSERT_TRUE(estranho.open(QIODevice::WriteOnly));
    estranho.write("{\"etapa\": \"gravando\", \"leit");
    estranho.close();
    reinicia();
    EXPECT_TRUE(etiquetas_.isEmpty());
    EXPECT_EQ(processa(texto), QString());
    EXPECT_EQ(etiquetas_.size(), 1);
    EXPECT_FALSE(QFile::exists(arquivo_));
}

// On a reader and scale line the same text is the box read again: a used pre-label.
TEST_P(CaixaEmCursoTest, aReaderLineReadingTheSameBoxAgainIsAUsedPreLabel)
{
    p_->controladorReenvia = false;
    const QString texto = leitura("000000101", 1000100001, "10", "12345");
    ASSERT_EQ(processa(texto), QString());
    EXPECT_EQ(processa(texto).left(10), QStringLiteral("ERROR_0005"));
}

INSTANTIATE_TEST_SUITE_P(Backends, CaixaEmCursoTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
    testsupport::backendName);

// Two stations read the same pre-label at once: the database lets one record it.
class CaixaConcorrenteTest : public ValidacaoCaixaTest
{
protected:
    bool emDisco() const override { return true; }
};

TEST_P(CaixaConcorrenteTest, twoSessionsRacingForOnePreLabelRecordItOnce)
{
    auto outra = testsupport::openSecondConnection(*conn_);
    std::future<QString> caixaEmCurso;
    {
        platform::db::Transaction outraEstacao(*outra);
        outra->execute(QStringLiteral("insert into kavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, "
                                      "peso) values (990001, 'OUTRA', 12)"));
        outra->execute(
            QStringLiteral("insert into kavro_pcp.producao_automatica (id_producao_automatica, "
                           "id_pre_etiqueta, id_lote_entrada, "
                           "mensagem_erro) values (990001, 1000100001, 990001, 'Gerado Lote Entrada')"));
        caixaEmCurso = std::async(
            std::launch::async, [this] { return processa(leitura("000000101", 1000100001, "10", "12345")); });
        testsupport::aguardaSessaoBloqueada(*outra, caixaEmCurso);
        outraEstacao.commit();
    }
    EXPECT_EQ(caixaEmCurso.get().left(10), QStringLiteral("ERROR_0005"));
    EXPECT_EQ(conta("kavro_pcp.lote_entrada", "1 = 1"), 1);
    EXPECT_EQ(conta("kavro_pcp.producao_automatica", "id_pre_etiqueta = 1000100001"), 1);
    EXPECT_TRUE(etiquetas_.isEmpty());
}

// Another station's box on the same item commits while this box's label is being printed, and the
// label fails: the item is what its boxes say without this one. Closed by the other box at 2 of 2,
// it is open again at 1 of 2; concluded by this box at 1 of 1 and passed by the other (both had
// found it open), it stays concluded.
TEST_P(CaixaConcorrenteTest, theItemOfABoxTakenBackIsWhatTheOtherStationsBoxesLeaveInIt)
{
    const struct {
        int planejadas;
        const char* situacao;
    } casos[] = { { 2, "A" }, { 1, "C" } };
    auto outra = testsupport::openSecondConnection(*conn_);
    qint64 preEtiqueta = 1000100001;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.planejadas);
        exec(QStringLiteral("delete from kavro_pcp.lote_entrada"));
        exec(QStringLiteral("update kavro_pcp.item_tabela_pcp set situacao = 'A', quantidade_produzir = :q "
                            "where id_item_tabela_pcp = 1001"),
            { { "q", c.planejadas } });
        falhaProximaEtiqueta([&] {
            platform::db::Transaction outraEstacao(*outra);
            outra->execute(QStringLiteral(
                "insert into kavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, peso, producao, "
                "id_item_tabela_pcp, sequencial_produto, id_tabela_pcp) values (990001, 'OUTRA', 12, 1, 1001, 1, 100)"));
            outra->execute(QStringLiteral("update kavro_pcp.item_tabela_pcp set situacao = 'C' "
                                          "where id_item_tabela_pcp = 1001 and quantidade_produzir <= qtd_caixas_produzidas"));
            outraEstacao.commit();
        });
        ASSERT_EQ(processa(leitura("000000101", preEtiqueta++, "10", "12345")).left(10), QStringLiteral("ERROR_9992"));
        EXPECT_EQ(valor(QStringLiteral("select situacao from kavro_pcp.item_tabela_pcp where id_item_tabela_pcp = 1001"))
                      .toString(),
            QString::fromLatin1(c.situacao));
        EXPECT_EQ(valor(QStringLiteral("select qtd_caixas_produzidas from kavro_pcp.item_tabela_pcp "
                                       "where id_item_tabela_pcp = 1001"))
                      .toInt(),
            1);
    }
}

// S1's box continues lot 800 while another station's box, not fitting in it, closes it and opens
// lot 801; S1's label fails: 800 loses S1's weight and stays closed, one lot is open.
TEST_P(CaixaConcorrenteTest, aLotAnotherStationClosedStaysClosedWhenABoxOfItIsTakenBack)
{
    loteAberto();
    auto outra = testsupport::openSecondConnection(*conn_);
    falhaProximaEtiqueta([&] {
        platform::db::Transaction outraEstacao(*outra);
        outra->execute(QStringLiteral("select trava_lote_separacao(3, :d) as x"), valores({ { "d", QDateTime(hoje_, QTime(0, 0)) } }));
        outra->execute(QStringLiteral("update kavro_pcp.lote_separacao set situacao = 'F' where id_lote_separacao = 800"));
        outra->execute(QStringLiteral("insert into kavro_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote, "
                                      "sequencial_produto, sequencia_lote, peso_limite_lote, peso_produzido, total_amostras, "
                                      "situacao) values (801, 1, :d, 3, 2, 500, 470, 0, 'A')"),
            valores({ { "d", QDateTime(hoje_, QTime(0, 0)) } }));
        outra->execute(QStringLiteral("update kavro_pcp.pre_etiqueta set id_lote_separacao = 801, peso_liquido = 470, "
                                      "sequencia_etiqueta = 1, id_tabela_pcp = 100, data_criacao = :c "
                                      "where id_pre_etiqueta = 1000100011"),
            valores({ { "c", agora_ } }));
        outraEstacao.commit();
    });
    ASSERT_EQ(processa(leitura("000000103", 1000100003, "10", "20500")).left(10), QStringLiteral("ERROR_9992"));
    EXPECT_EQ(lote(800, "situacao").toString(), QStringLiteral("F"));
    EXPECT_DOUBLE_EQ(lote(800, "peso_produzido").toDouble(), 40);
    EXPECT_EQ(lote(801, "situacao").toString(), QStringLiteral("A"));
    EXPECT_DOUBLE_EQ(lote(801, "peso_produzido").toDouble(), 470);
    EXPECT_EQ(conta("kavro_pcp.lote_separacao", "situacao = 'A'"), 1);
}

// Another station's box holds the item (its lot entry booked on it) and has its record, which adds
// to the day's summary, still to write, when this box's take-back starts: the take-back waits for
// the item before it touches the summary, so the other box writes its record and commits instead
// of the two waiting for each other (a deadlock the server would end by failing one of them).
TEST_P(CaixaConcorrenteTest, aTakeBackAndAnotherStationsBoxTakeItemAndSummaryInOneOrder)
{
    exec(QStringLiteral("update kavro_pcp.item_tabela_pcp set quantidade_produzir = null where id_item_tabela_pcp = 1001"));
    auto outra = testsupport::openSecondConnection(*conn_);
    std::promise<void> imprimindo;
    std::promise<void> segue;
    QStringList log;
    p_->monitora = [&](const QString& linha) { log << linha; };
    falhaProximaEtiqueta([&] {
        imprimindo.set_value();
        segue.get_future().wait();
    });
    std::future<QString> caixa = std::async(
        std::launch::async, [this] { return processa(leitura("000000101", 1000100001, "10", "12345")); });
    ASSERT_EQ(imprimindo.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    {
        platform::db::Transaction outraEstacao(*outra);
        outra->execute(QStringLiteral(
            "insert into kavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, peso, producao, "
            "id_item_tabela_pcp, sequencial_produto, id_tabela_pcp) values (990001, 'OUTRA', 12, 1, 1001, 1, 100)"));
        segue.set_value();
        testsupport::aguardaSessaoBloqueada(*outra, caixa);
        outra->execute(QStringLiteral(
            "insert into kavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta, "
            "id_lote_entrada, data_criacao, mensagem_erro) values (990001, 1, 1000100002, 990001, sysdate(), "
            "'Gerado Lote Entrada')"));
        outraEstacao.commit();
    }
    EXPECT_EQ(caixa.get().left(10), QStringLiteral("ERROR_9992"));
    for (const QString& linha : log)
        EXPECT_FALSE(linha.contains(QStringLiteral("não desfeita"))) << linha.toStdString();
    EXPECT_EQ(conta("kavro_pcp.lote_entrada", "1 = 1"), 1) << "the other station's";
    EXPECT_EQ(valor(QStringLiteral("select qtd_caixas_produzidas from kavro_pcp.item_tabela_pcp "
                                   "where id_item_tabela_pcp = 1001"))
                  .toInt(),
        1);
    EXPECT_EQ(valor(QStringLiteral("select sum(registros) from kavro_pcp.resumo_producao_codigo where codigo = ''"))
                  .toInt(),
        1);
}

// Another session holds what the box must write past the database's own wait (SQLite: the write
// lock past the busy timeout; PostgreSQL: a table lock past the statement timeout). The box waits,
// saying so, and counts once when the lock goes; past database/busy_limit_s it is given up as a
// busy database, and nothing of it stays.
class BancoOcupadoTest : public ValidacaoCaixaTest
{
protected:
    bool emDisco() const override { return true; }
    // The box's own session, waiting at most 100 ms (SQLite) or 300 ms (PostgreSQL) for a lock.
    void sessaoDaCaixa()
    {
        auto& s = platform::Settings::instance();
        s.setValue(QStringLiteral("database/busy_timeout_ms"), 100);
        s.setValue(QStringLiteral("database/statement_timeout_ms"), 300);
        atraves_ = testsupport::openSecondConnection(*conn_);
        s.remove(QStringLiteral("database/busy_timeout_ms"));
        s.remove(QStringLiteral("database/statement_timeout_ms"));
        database_->setHandle(atraves_.get());
    }
    void TearDown() override
    {
        platform::Settings::instance().remove(QStringLiteral("database/busy_limit_s"));
        ValidacaoCaixaTest::TearDown();
    }
};

TEST_P(BancoOcupadoTest, aBoxWaitsForABusyDatabaseAndCountsOnce)
{
    const QString ocupado = QStringLiteral("Banco de dados ocupado - tentando novamente");
    const struct {
        int limite;
        qint64 preEtiqueta;
        bool aceita;
    } casos[] = { { 60, 1000100001, true }, { 0, 1000100002, false } };
    sessaoDaCaixa();
    int aceitas = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.limite);
        platform::Settings::instance().setValue(QStringLiteral("database/busy_limit_s"), c.limite);
        QStringList estados;
        std::promise<void> esperando;
        p_->estado = [&](const QString& texto) {
            if (estados.isEmpty())
                esperando.set_value();
            estados << texto;
        };
        std::future<QString> caixa;
        {
            platform::db::Transaction segura(*conn_);
            if (GetParam() == Backend::Postgres)
                conn_->execute(QStringLiteral("lock table kavro_pcp.lote_entrada in exclusive mode"));
            caixa = std::async(std::launch::async,
                [&] { return processa(leitura("000000101", c.preEtiqueta, "10", "12345")); });
            ASSERT_EQ(esperando.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
            if (!c.aceita)
                caixa.wait();
            segura.commit();
        }
        const QString erro = caixa.get();
        EXPECT_EQ(estados.value(0), ocupado);
        EXPECT_EQ(estados.value(1), QString()) << "the window back to the box";
        if (c.aceita) {
            EXPECT_EQ(erro, QString());
            ++aceitas;
        } else {
            EXPECT_TRUE(erro.startsWith(errosestacao::ERROR_9999 + QStringLiteral(" - Banco de dados ocupado: ")))
                << erro.toStdString();
        }
        EXPECT_EQ(conta("kavro_pcp.lote_entrada", "1 = 1"), aceitas);
        EXPECT_EQ(conta("kavro_pcp.producao_automatica", "1 = 1"), aceitas);
        EXPECT_EQ(etiquetas_.size(), aceitas);
        p_->estado = {};
    }
}

// Product 102 is packed in a bag inside a box whose weight goes back onto the label: its tare is
// what is left. Weights are kept to the gram, whatever the binary sums make of them.
TEST_P(ValidacaoCaixaTest, weightsAreRecordedToTheGramAndANegativeTareRejectsTheBox)
{
    const QString texto = leitura("000000102", 1000100002, "10", "8638");
    EXPECT_EQ(processa(texto), QString());
    EXPECT_DOUBLE_EQ(p_->p_tara, 0.3);
    const auto peso = [&](const char* coluna) {
        return valor(QStringLiteral("select %1 from kavro_pcp.lote_entrada").arg(QLatin1String(coluna)));
    };
    EXPECT_EQ(platform::Format::instance().floatToStr(peso("peso").toDouble()), QStringLiteral("8.338"));
    EXPECT_EQ(platform::Format::instance().floatToStr(peso("tara_total").toDouble()), QStringLiteral("0.3"));

    exec(QStringLiteral(
        "update kavro_pcp.item_tabela_pcp set tara_embalagem = 0.5 where sequencial_produto = 2"));
    EXPECT_EQ(
        processa(leitura("000000102", 1000100006, "10", "8638")).left(10), QStringLiteral("ERROR_0028"));
    EXPECT_EQ(conta("kavro_pcp.lote_entrada", "1 = 1"), 1);
}

// Choices that take a missing value for a permissive one give a box no right result.
TEST_P(ValidacaoCaixaTest, missingValuesDoNotPassAsValid)
{
    // the order's origin is not the line's: no product details for the box
    exec(QStringLiteral("update kavro_pcp.tabela_pcp set origem = 'E'"));
    EXPECT_EQ(
        processa(leitura("000000101", 1000100001, "10", "12345")).left(10), QStringLiteral("ERROR_0029"));
    EXPECT_EQ(conta("kavro_pcp.lote_entrada", "1 = 1"), 0);
    exec(QStringLiteral("update kavro_pcp.tabela_pcp set origem = 'P'"));

    // an item without a situation is not an item in production, whatever its priority
    exec(QStringLiteral("insert into kavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, "
                        "sequencial_produto, situacao, prioridade_producao) values (1009, 100, 1, null, 0)"));
    carrega(QStringLiteral("101"));
    EXPECT_EQ(p_->vIdTabelaPcP, 100);
    EXPECT_EQ(p_->Q_OrdemProducao.fieldByName(QStringLiteral("id_item_tabela_pcp")).asFloat(), 1001);

    // a layout not marked active is not printed
    carrega(QStringLiteral("101"));
    p_->Operacao = QStringLiteral("RE");
    EXPECT_EQ(p_->BuscaLayoutEtiqueta(), 1);
    exec(QStringLiteral("update kavro_ven.layout_exp set ativo = null"));
    EXPECT_EQ(p_->BuscaLayoutEtiqueta(), 0);
}

// Item 1001 takes 5 to 20 pieces; product 102's item has no minimum.
TEST_P(ValidacaoCaixaTest, piecesOutsideTheItemsLimits)
{
    exec(QStringLiteral("update kavro_pcp.item_tabela_pcp set qtd_minima_pecas = 5, qtd_maxima_pecas = 20 "
                        "where id_item_tabela_pcp = 1001"));
    const struct {
        const char* codigo;
        qint64 preEtiqueta;
        const char* pecas;
        const char* erro;
    } casos[] = {
        { "000000101", 1000100001, "04", "ERROR_0011: Quantidade de peças abaixo do permitido" },
        { "000000101", 1000100001, "21", "ERROR_0012: Quantidade de peças acima do permitido" },
        { "000000101", 1000100001, "05", "" }, { "000000101", 1000100005, "20", "" },
        { "000000102", 1000100002, "00", "" }, // zero pieces on a line without a controller
    };
    for (const auto& c : casos)
        EXPECT_EQ(processa(leitura(c.codigo, c.preEtiqueta, c.pecas, "12345")), QString::fromUtf8(c.erro))
            << c.codigo << " " << c.pecas;
    EXPECT_EQ(conta("kavro_pcp.lote_entrada", "1 = 1"), 3);
}

// The pre-label's line must be one the station may drive: active, automated, of a permitted
// company, and the user must have lines.
TEST_P(ValidacaoCaixaTest, preLabelOfALineTheStationMayNotDrive)
{
    const QString erro0014
        = QStringLiteral("ERROR_0014: Linha de produção não está ativa ou não pertence a linha automática");
    const struct {
        const char* ajuste;
        const char* desfaz;
        qint64 preEtiqueta;
        QString erro;
    } casos[] = {
        { "update kavro_pcp.linha_producao set ativa = 0 where id_linha_producao = 1",
            "update kavro_pcp.linha_producao set ativa = 1 where id_linha_producao = 1", 1000100001,
            erro0014 },
        { "update kavro_pcp.linha_producao set utiliza_esteira_automatizada = 0 where id_linha_producao = 1",
            "update kavro_pcp.linha_producao set utiliza_esteira_automatizada = 1 where id_linha_producao = "
            "1",
            1000100001, erro0014 },
        { "delete from kavro.empresas_permitidas",
            "insert into kavro.empresas_permitidas (codigo_empresa) values (1)", 1000100001, erro0014 },
        { "update kavro_pcp.usuario_linha_producao set usuario = 'OUTRO'",
            "update kavro_pcp.usuario_linha_producao set usuario = upper(db_user())", 1000100001, erro0014 },
        // a pending sample is reported even then
        { "update kavro_pcp.linha_producao set ativa = 0 where id_linha_producao = 1",
            "update kavro_pcp.linha_producao set ativa = 1 where id_linha_producao = 1", 1000102000,
            QStringLiteral("ERROR_0018: Coleta de amostra não realizada!") },
    };
    for (const auto& c : casos) {
        exec(QString::fromLatin1(c.ajuste));
        EXPECT_EQ(processa(leitura("000000101", c.preEtiqueta, "10", "12345")), c.erro) << c.ajuste;
        EXPECT_EQ(p_->caixa.vLinhaProducao, 1);
        exec(QString::fromLatin1(c.desfaz));
    }
    EXPECT_EQ(processa(leitura("000000101", 1000100001, "10", "12345")), QString());
}

// The lot parameter's operation gives the label its movement species and type; the lot entry
// always records production.
TEST_P(ValidacaoCaixaTest, labelMovementFollowsTheLotOperation)
{
    const struct {
        qint64 preEtiqueta;
        const char* operacao;
        QVariant tipoReprocessamento;
        const char* numeroLote;
        const char* especie;
        double tipo;
        double lote;
    } casos[] = {
        { 1000100001, "RP", 2.0, "42", "REP", 2, 42 },
        { 1000100005, "RC", 2.0, "L7", "RCL", 3, 0 },
        { 1000100009, "RP", QVariant(), "42", "REP", 1, 42 }, // no reprocessing type: production's
        { 1000100013, nullptr, 2.0, "43", "PRD", 1, 43 },
    };
    int id = 10;
    for (const auto& c : casos) {
        exec(QStringLiteral("update kavro_pcp.parametros set reprocessamento = :r"),
            { { "r", c.tipoReprocessamento } });
        exec(QStringLiteral(
                 "insert into kavro_pcp.parametro_lote (id_parametro_lote, numero_lote, operacao_lote) "
                 "values (:id, :n, :o)"),
            { { "id", ++id }, { "n", QString::fromLatin1(c.numeroLote) },
                { "o", c.operacao ? QVariant(QString::fromLatin1(c.operacao)) : QVariant() } });
        exec(QStringLiteral("update kavro_pcp.item_tabela_pcp set id_parametro_lote = :id where "
                            "id_item_tabela_pcp = 1001"),
            { { "id", id } });
        ASSERT_EQ(processa(leitura("000000101", c.preEtiqueta, "10", "12345")), QString());
        const TEtiqueta& etq = etiquetas_.last();
        EXPECT_EQ(etq.especieMovimento, QString::fromLatin1(c.especie)) << c.especie;
        EXPECT_EQ(etq.tipoMovimento, c.tipo) << c.especie;
        EXPECT_EQ(etq.numeroLote, c.lote) << c.especie;
        EXPECT_EQ(etq.idParametroLote, id);
        EXPECT_EQ(ultimaCaixa(QStringLiteral("especie_movimento")).toString(), QStringLiteral("PRD"));
        EXPECT_EQ(ultimaCaixa(QStringLiteral("tipo_movimento")).toDouble(), 1);
    }
}

// Product 102 is packed in a 0.9 kg box with a 0.1 kg plastic wrap; its item's tare is 1.0, so
// the scale sees 0.2 kg of packaging (plus trolley 1.5 and hook 2.0 when hung).
TEST_P(ValidacaoCaixaTest, plasticPackedBoxLabelsItsGrossWeight)
{
    exec(QStringLiteral(
        "update kavro_pcp.item_tabela_pcp set tara_embalagem = 1.0 where id_item_tabela_pcp = 1002"));
    const struct {
        qint64 preEtiqueta;
        bool penduradoCarretilha;
        const char* gramas;
        double taraCaixa;
    } casos[] = { { 1000100002, false, "12100", 0.2 }, { 1000100006, true, "15600", 3.7 } };
    for (const auto& c : casos) {
        exec(QStringLiteral("update kavro_ven.produto set tipo_classificacao = :t, utiliza_gancheira = 1 "
                            "where sequencial_produto = 2"),
            { { "t", c.penduradoCarretilha ? QStringLiteral("CCO") : QStringLiteral("CX") } });
        ASSERT_EQ(processa(leitura("000000102", c.preEtiqueta, "10", c.gramas)), QString());
        EXPECT_NEAR(ultimaCaixa(QStringLiteral("peso")).toDouble(), 11.9, 1e-9);
        EXPECT_NEAR(ultimaCaixa(QStringLiteral("tara_total")).toDouble(), c.taraCaixa, 1e-9);
        const TEtiqueta& etq = etiquetas_.last();
        EXPECT_NEAR(etq.pesoLiquido, 11.9, 1e-9);
        EXPECT_NEAR(etq.pesoBruto, 11.9 + 0.9, 1e-9);
        // the label's tare: the item's tare, without trolley and hook
        EXPECT_NEAR(etq.tara, 1.0, 1e-9);
        EXPECT_NEAR(etq.taraCaixa, 0.9, 1e-9);
        EXPECT_NEAR(etq.taraEmbalagem, 1.0, 1e-9);
    }
}

// Piece control of the domestic destination: order 100 had 5 heads deboned and item 1001's
// factor is 1, so the item takes 5 pieces in all.
TEST_P(ValidacaoCaixaTest, pieceControlRejectsPiecesAboveWhatIsLeft)
{
    controlePecas(5);
    const QString erro0017 = QStringLiteral(
        "ERROR_0017: Quantidade de peça informada ultrapassou a quantidade restante possível em relação a "
        "matéria prima que entrou na produção!");
    const struct {
        qint64 preEtiqueta;
        const char* pecas;
        int controleDesativado;
        QString erro;
    } casos[] = {
        { 1000100001, "06", 0, erro0017 }, { 1000100001, "05", 0, QString() },
        { 1000100005, "01", 0, erro0017 }, // all 5 are produced
        { 1000100005, "01", 1, QString() }, // the line switches the control off
    };
    for (const auto& c : casos) {
        exec(QStringLiteral("update kavro_pcp.linha_producao set desativar_controle_pc_produz = :d "
                            "where id_linha_producao = 1"),
            { { "d", c.controleDesativado } });
        EXPECT_EQ(processa(leitura("000000101", c.preEtiqueta, c.pecas, "12345")), c.erro) << c.pecas;
        if (c.erro.isEmpty()) {
            EXPECT_EQ(etiquetas_.last().validaPcPrdRastreabilidade, c.controleDesativado == 0);
        }
    }
}

// The order's destination is read in one round trip with the piece control's. When that read
// fails, the piece control still decides by its own read, and the lot separation's destination is
// read again: its failure is the box's, with nothing of the box written.
TEST_P(ValidacaoCaixaTest, destinationFailingBesideThePieceControlLeavesItsFlagsAlone)
{
    controlePecas(1);
    p_->Q_DestinoOP.setSql(QStringLiteral(
        "select * from kavro_pcp.destino_que_falta where :id_tabela_pcp = :sequencial_produto"));
    EXPECT_TRUE(
        processa(leitura("000000101", 1000100001, "02", "12345")).startsWith(QLatin1String("ERROR_0017")));
    const QString erro = processa(leitura("000000101", 1000100001, "01", "12345"));
    EXPECT_FALSE(erro.isEmpty());
    EXPECT_FALSE(erro.startsWith(QLatin1String("ERROR_0017")));
    EXPECT_EQ(conta(QStringLiteral("kavro_pcp.lote_entrada"),
                  QStringLiteral(
                      "numero_caixa is not null and "
                      "id_item_tabela_pcp = 1001 and peso > 0 and id_lote_entrada > 0 and "
                      "exists (select 1 from kavro_pcp.producao_automatica pa where pa.id_lote_entrada = "
                      "kavro_pcp.lote_entrada.id_lote_entrada and pa.id_pre_etiqueta = 1000100001)")),
        0);
}

// Without a warehouse from the process or the line, a box takes the one of the order row the
// order query holds when the box is read: the previous box's. Product 102's material is in
// warehouse 2, product 101's in warehouse 1.
TEST_P(ValidacaoCaixaTest, warehouseOfThePreviousBoxsOrder)
{
    exec(QStringLiteral(
        "insert into kavro_mat.almoxarifado (codigo_almoxarifado, codigo_empresa) values (2, 1)"));
    exec(
        QStringLiteral("insert into kavro_mat.material (codigo_material, id_layout_exp, codigo_almoxarifado) "
                       "values (3, 1, 2)"));
    exec(QStringLiteral("update kavro_ven.produto set codigo_material = 3 where sequencial_produto = 2"));
    const struct {
        const char* codigo;
        qint64 preEtiqueta;
        double processo;
        QVariant linha;
        double almoxarifado;
    } casos[] = {
        { "000000101", 1000100001, 0, QVariant(), 1 }, // first box: no earlier order, its own
        { "000000102", 1000100002, 0, QVariant(), 1 },
        { "000000101", 1000100005, 0, QVariant(), 2 },
        { "000000101", 1000100009, 0, 5.0, 5 },
        { "000000101", 1000100013, 6, 5.0, 6 },
    };
    for (const auto& c : casos) {
        p_->janela.codigoAlmoxarifadoProcesso = c.processo;
        exec(QStringLiteral("update kavro_pcp.linha_producao set codigo_almoxarifado_producao = :a "
                            "where id_linha_producao = 1"),
            { { "a", c.linha } });
        ASSERT_EQ(processa(leitura(c.codigo, c.preEtiqueta, "10", "12345")), QString()) << c.preEtiqueta;
        EXPECT_EQ(ultimaCaixa(QStringLiteral("codigo_almoxarifado")).toDouble(), c.almoxarifado)
            << c.preEtiqueta;
    }
}

// A reprocessing line ("RE") searches no order: its boxes go to the order the query kept from
// the box before, and their label layout is the product's, never the order item's.
TEST_P(ValidacaoCaixaTest, reprocessingKeepsThePreviousOrder)
{
    auto tipoProcesso = [this](const char* t) {
        exec(QStringLiteral(
                 "update kavro_pcp.linha_producao set tipo_processo = :t where id_linha_producao = 1"),
            { { "t", QString::fromLatin1(t) } });
    };
    exec(QStringLiteral(
        "update kavro_pcp.item_tabela_pcp set id_layout_exp = 3 where id_item_tabela_pcp = 1001"));
    tipoProcesso("RE");
    EXPECT_EQ(processa(leitura("000000101", 1000100001, "10", "12345")),
        QStringLiteral("ERROR_0006: Código sem ordem de produção"));

    tipoProcesso("D");
    ASSERT_EQ(processa(leitura("000000101", 1000100001, "10", "12345")), QString());
    EXPECT_EQ(etiquetas_.last().idLayoutImpressao, 3);

    // a search now would find the default order 111
    exec(QStringLiteral("update kavro_pcp.parametros set id_tabela_pcp = 111"));
    tipoProcesso("RE");
    const struct {
        qint64 preEtiqueta;
        int layoutAtivo;
        double layout;
    } casos[] = { { 1000100005, 1, 1 }, { 1000100009, 0, 0 } };
    for (const auto& c : casos) {
        exec(QStringLiteral("update kavro_ven.layout_exp set ativo = :a where id_layout_exp = 1"),
            { { "a", c.layoutAtivo } });
        ASSERT_EQ(processa(leitura("000000101", c.preEtiqueta, "10", "12345")), QString());
        EXPECT_EQ(ultimaCaixa(QStringLiteral("id_tabela_pcp")).toDouble(), 100);
        EXPECT_EQ(ultimaCaixa(QStringLiteral("id_item_tabela_pcp")).toDouble(), 1001);
        EXPECT_EQ(conta("kavro_pcp.producao_automatica",
                      QStringLiteral("id_pre_etiqueta = %1 and id_tabela_pcp = 100").arg(c.preEtiqueta)),
            1);
        EXPECT_FALSE(p_->Q_Layout_Ordem.active());
        // an inactive product layout leaves the box recorded with no layout for its label
        EXPECT_EQ(etiquetas_.last().idLayoutImpressao, c.layout);
    }
}

// utiliza_rendimento is read for the first box that finds it unset and then kept.
TEST_P(ValidacaoCaixaTest, yieldSettingIsReadOnce)
{
    const struct {
        QVariant primeiro;
        QVariant segundo;
        bool rendimento;
    } casos[] = { { 1, 0, true }, { QVariant(), 1, false } };
    qint64 preEtiqueta = 1000100001;
    for (const auto& c : casos) {
        criaProcessamento();
        for (const QVariant& configuracao : { c.primeiro, c.segundo }) {
            exec(QStringLiteral("update kavro.config_kavro set utiliza_rendimento = :u"),
                { { "u", configuracao } });
            ASSERT_EQ(processa(leitura("000000101", preEtiqueta, "10", "12345")), QString());
            preEtiqueta += 4;
            EXPECT_EQ(etiquetas_.last().utilizaRendimento, c.rendimento)
                << configuracao.toString().toStdString();
        }
    }
}

TEST(TaraEtiqueta, trolleyAndHookStayOffTheLabel)
{
    TEstadoCaixa caixa;
    qint32 codigoSIF = 0;
    TProcessamentoCaixa p(caixa, codigoSIF);
    p.p_tara = 2.5;
    p.p_pesoCarretilha = 0.8;
    p.p_pesoGancheira = 0.3;
    EXPECT_DOUBLE_EQ(p.TaraEtiqueta(), 1.4);
    p.peso_embalagem_agregado = 0.1;
    p.taraAgregada = 0.9;
    EXPECT_DOUBLE_EQ(p.TaraEtiqueta(), 2.2);
}

INSTANTIATE_TEST_SUITE_P(Backends, BancoOcupadoTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
    testsupport::backendName);
INSTANTIATE_TEST_SUITE_P(Backends, CaixaConcorrenteTest,
    ::testing::Values(Backend::Sqlite, Backend::Postgres), testsupport::backendName);
// A label the spooler did not print takes its box back ("400", ERROR_9992 with the spooler's word):
// a disabled queue behind "GENERIC", a held job behind "TSPRN".
TEST_P(ValidacaoCaixaTest, aLabelTheSpoolerDidNotPrintTakesItsBoxBack)
{
    testsupport::PrivateCups cups;
    testsupport::RawPrinterListener zebra;
    filas(cups);
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Zebra_Generic"), zebra.port()));
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Retida"), zebra.port(), true));
    ASSERT_TRUE(cups.admin(QStringLiteral("cupsdisable"), { QStringLiteral("Zebra_Generic") }));
    ASSERT_TRUE(cups.admin(QStringLiteral("lpadmin"),
        { QStringLiteral("-p"), QStringLiteral("Retida"), QStringLiteral("-o"),
            QStringLiteral("job-hold-until-default=indefinite") }));
    const QString texto = leitura("000000101", 1000100001, "10", "12345");
    const struct {
        const char* porta;
        const char* motivo;
    } casos[] = {
        { "TSPRN", "Problemas ao abrir conexão com a porta TSPRN da impressora !" },
        { "GENERIC", "A fila de Impressão não imprimiu a etiqueta!" },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.porta);
        int respostas = 0;
        p_->respondeLinha = [&] { ++respostas; };
        p_->janela.portaImpressora1 = QLatin1String(c.porta);
        const QString erro = processa(texto);
        EXPECT_TRUE(erro.startsWith(QStringLiteral("ERROR_9992: Erro na impressão da etiqueta testeira - ")
            + QString::fromUtf8(c.motivo)))
            << erro.toStdString();
        EXPECT_EQ(respostas, 0);
        EXPECT_EQ(conta("kavro_pcp.lote_entrada", "1 = 1"), 0);
        EXPECT_EQ(conta("kavro_pcp.producao_automatica",
                      QStringLiteral("id_lote_entrada is null and mensagem_erro like 'ERROR_9992%'")),
            1);
        esqueceCaixas();
    }
    platform::Printers::resetSelection();
    EXPECT_TRUE(zebra.waitForJobs(0, 0).isEmpty());
}

// Past its deadline the label run is stopped and its spooler job cancelled. A label known not to
// print takes its box back; one that may be out (the printer took the job, or bytes in flight when
// the run would not end) keeps its box, answered as accepted, and is reported until checked.
TEST_P(ValidacaoCaixaTest, aLabelPastItsDeadlineIsStoppedAndOnlyOneThatMayBeOutKeepsItsBox)
{
    testsupport::PrivateCups cups;
    filas(cups);
    quint16 fechada = 0;
    {
        testsupport::RawPrinterListener breve;
        fechada = breve.port();
    }
    QTcpServer muda; // takes the job into its backlog and never finishes it
    ASSERT_TRUE(muda.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Desligada"), fechada));
    ASSERT_TRUE(cups.addRawQueue(QStringLiteral("Muda"), muda.serverPort()));
    platform::Settings::instance().setValue(QStringLiteral("station/label_timeout_s"), 1);
    using Etiqueta = std::function<platform::EndSignal(const TEtiqueta&)>;
    const Etiqueta enviandoSemFim = [](const TEtiqueta& e) {
        platform::PrintRun impressao = e.impressao;
        impressao.beginHandoff();
        return platform::EndSignal();
    };
    const struct {
        const char* fila;
        Etiqueta etiqueta;
        bool mantida;
    } casos[] = {
        { "Desligada", nullptr, false },
        { "Muda", nullptr, true },
        { "", enviandoSemFim, true },
    };
    const QString texto = leitura("000000101", 1000100001, "10", "12345");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.fila);
        platform::Printers::setCurrent(QLatin1String(c.fila));
        p_->janela.portaImpressora1 = QStringLiteral("TSPRN");
        p_->criarEtiqueta = c.etiqueta;
        int respostas = 0;
        p_->respondeLinha = [&] { ++respostas; };
        QStringList avisos;
        p_->etiquetaIncerta = [&](const QString& aviso) { avisos << aviso; };
        const QString erro = processa(texto);
        EXPECT_EQ(respostas, c.mantida ? 1 : 0);
        EXPECT_EQ(conta("kavro_pcp.lote_entrada", "1 = 1"), c.mantida ? 1 : 0);
        if (c.mantida) {
            EXPECT_EQ(erro, QString());
            EXPECT_EQ(conta("kavro_pcp.producao_automatica", "mensagem_erro = 'Gerado Lote Entrada'"), 1);
            ASSERT_EQ(avisos.size(), 1);
            EXPECT_TRUE(avisos[0].contains(ultimaCaixa(QStringLiteral("numero_caixa")).toString()))
                << avisos[0].toStdString();
        } else {
            EXPECT_TRUE(erro.startsWith(QStringLiteral("ERROR_9992"))) << erro.toStdString();
            EXPECT_TRUE(avisos.isEmpty());
        }
        esqueceCaixas();
    }
    platform::Settings::instance().remove(QStringLiteral("station/label_timeout_s"));
    platform::Printers::resetSelection();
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
