// The plant view's day against a fixture day on both backends, through its read-only session.
#include "painel/CacheDia.h"
#include "painel/ConsultaDia.h"
#include "painel/PainelDia.h"
#include "platform/db/DbError.h"
#include "tests/painel/DiaFixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace painelteste;
using testsupport::Backend;

namespace
{

const QDate dia(2026, 3, 10);

class PainelTest : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        bancos_ = abrirBancos(GetParam());
        fabrica_ = std::make_unique<Fabrica>(*bancos_.escrita);
        fabrica_->cadastrar();
        fabrica_->dia(dia);
    }

    QJsonObject linha(const QJsonObject& raiz, int id)
    {
        for (const auto v : raiz.value(QLatin1String("linhas")).toArray())
            if (v.toObject().value(QLatin1String("id_linha_producao")).toInt() == id)
                return v.toObject();
        ADD_FAILURE() << "line " << id << " missing";
        return {};
    }

    static QJsonObject produto(const QJsonObject& linha, int sequencial)
    {
        for (const auto v : linha.value(QLatin1String("produtos")).toArray())
            if (v.toObject().value(QLatin1String("sequencial_produto")).toInt() == sequencial)
                return v.toObject();
        ADD_FAILURE() << "product " << sequencial << " missing";
        return {};
    }

    // The distribution as "first band's kg, boxes per band".
    static QString faixas(const QJsonObject& produto)
    {
        const QJsonObject d = produto.value(QLatin1String("distribuicao")).toObject();
        EXPECT_DOUBLE_EQ(d[QLatin1String("largura")].toDouble(), 0.05);
        QStringList caixas;
        for (const auto v : d[QLatin1String("caixas")].toArray())
            caixas << QString::number(v.toInt());
        return QStringLiteral("%1: %2").arg(d[QLatin1String("de")].toDouble()).arg(caixas.join(u' '));
    }

    Bancos bancos_;
    std::unique_ptr<Fabrica> fabrica_;
};

TEST_P(PainelTest, DayCountsRejectsBySlotAndLastRecords)
{
    painel::PainelDia painel(*bancos_.leitura, {});
    const QJsonObject raiz = painel.json(dia);
    EXPECT_EQ(raiz[QLatin1String("data")].toString(), QStringLiteral("2026-03-10"));
    EXPECT_FALSE(raiz[QLatin1String("hoje")].toBool());
    const QJsonObject resumo = raiz[QLatin1String("resumo")].toObject();
    EXPECT_EQ(resumo[QLatin1String("aceitas")].toInt(), 8);
    EXPECT_EQ(resumo[QLatin1String("rejeitadas")].toInt(), 6);
    // Active lines and lines with records; the inactive line without any is left out.
    EXPECT_EQ(raiz[QLatin1String("linhas")].toArray().size(), 2);

    const QJsonObject l1 = linha(raiz, 1);
    EXPECT_EQ(l1[QLatin1String("aceitas")].toInt(), 7);
    EXPECT_EQ(l1[QLatin1String("rejeitadas")].toInt(), 5);
    EXPECT_EQ(l1[QLatin1String("por_erro")].toObject(),
        (QJsonObject { { QStringLiteral("ERROR_0015"), 2 }, { QStringLiteral("ERROR_0008"), 1 },
            { QStringLiteral("ERROR_0019"), 1 }, { QStringLiteral("OUTRO"), 1 } }));
    EXPECT_EQ(l1[QLatin1String("ultima_caixa")].toString(), QStringLiteral("2026-03-10T08:12:00"));
    EXPECT_TRUE(l1[QLatin1String("segundos_desde_ultima")].isNull()) << "only today's lines have an age";
    const QJsonObject por5min = l1[QLatin1String("por_5min")].toObject();
    EXPECT_EQ(por5min[QLatin1String("faixas")].toArray(), (QJsonArray { 0, 96, 97, 98 })) << "00:00, 08:00, 08:05, 08:10";
    EXPECT_EQ(por5min[QLatin1String("aceitas")].toArray(), (QJsonArray { 1, 2, 4, 0 }));
    EXPECT_EQ(por5min[QLatin1String("rejeitadas")].toArray(), (QJsonArray { 0, 3, 0, 2 }));

    const QJsonArray ultimos = l1[QLatin1String("ultimos")].toArray();
    ASSERT_EQ(ultimos.size(), 12);
    EXPECT_EQ(ultimos[0][QLatin1String("mensagem")].toString(), mensagemHostil);
    EXPECT_FALSE(ultimos[0][QLatin1String("aceita")].toBool());
    EXPECT_EQ(ultimos[11][QLatin1String("data_criacao")].toString(), QStringLiteral("2026-03-10T00:00:00"));
    EXPECT_EQ(ultimos[11][QLatin1String("produto")].toString(), QStringLiteral("PICANHA"));
    EXPECT_DOUBLE_EQ(ultimos[11][QLatin1String("peso_liquido")].toDouble(), 9.02);

    const QJsonObject l2 = linha(raiz, 2);
    EXPECT_EQ(l2[QLatin1String("descricao")].toString(), nomeHostil);
    EXPECT_EQ(l2[QLatin1String("por_erro")].toObject(), (QJsonObject { { QStringLiteral("ERROR_0023"), 1 } }));
    EXPECT_EQ(l2[QLatin1String("ultimos")][0][QLatin1String("produto")].toString(), produtoHostil);
    EXPECT_EQ(raiz[QLatin1String("catalogo")][QLatin1String("ERROR_0023")].toString(),
        QStringLiteral("ERROR_0023: Não leitura de pré-etiqueta na Aplipack"));
}

TEST_P(PainelTest, WeightDistributionLimitsAndGiveawayEqualSql)
{
    painel::PainelDia painel(*bancos_.leitura, {});
    const QJsonObject raiz = painel.json(dia);
    const QJsonObject l1 = linha(raiz, 1);

    const QJsonObject comum = produto(l1, 1);
    EXPECT_EQ(comum[QLatin1String("caixas")].toInt(), 4);
    EXPECT_EQ(comum[QLatin1String("descricao")].toString(), QStringLiteral("PICANHA"));
    EXPECT_DOUBLE_EQ(comum[QLatin1String("limite_minimo")].toDouble(), 8);
    EXPECT_DOUBLE_EQ(comum[QLatin1String("limite_maximo")].toDouble(), 12);
    EXPECT_EQ(faixas(comum).section(u' ', 0, 1), QStringLiteral("9: 1")); // 9.00-9.05 kg
    EXPECT_EQ(faixas(comum).count(u' '), 1 + (246 - 180)) << "bands of 9.00 to 12.35 kg";
    const QJsonArray bandas = comum[QLatin1String("distribuicao")][QLatin1String("caixas")].toArray();
    EXPECT_EQ(bandas[190 - 180].toInt(), 1); // 9.51
    EXPECT_EQ(bandas[205 - 180].toInt(), 1); // 10.26
    EXPECT_EQ(bandas[246 - 180].toInt(), 1); // 12.34
    EXPECT_FALSE(comum.contains(QLatin1String("giveaway_kg")));

    // Standard weight: bands of the measured net weight, limits the tolerance around 10 kg.
    const QJsonObject padrao = produto(l1, 2);
    EXPECT_EQ(padrao[QLatin1String("caixas_peso_padrao")].toInt(), 3);
    EXPECT_EQ(faixas(padrao), QStringLiteral("9.9: 1 0 0 0 1 0 0 1")); // 9.93, 10.12, 10.27
    EXPECT_DOUBLE_EQ(padrao[QLatin1String("limite_minimo")].toDouble(), 9.8);
    EXPECT_DOUBLE_EQ(padrao[QLatin1String("limite_maximo")].toDouble(), 10.3);
    // Giveaway: net weight above nominal, summed, as the database computes it from the boxes.
    const auto direto = bancos_.escrita->execute(QStringLiteral(
        "select sum(le.peso_padrao_real - le.peso), sum(le.peso)\n"
        "  from kavro_pcp.producao_automatica pa\n"
        "  join kavro_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada\n"
        " where pa.id_linha_producao = 1 and pa.mensagem_erro = 'Gerado Lote Entrada' and pa.origem_automatica = 1\n"
        "   and le.peso_padrao_real > le.peso and pa.data_criacao >= '2026-03-10' and pa.data_criacao < '2026-03-11'"));
    const double giveawayDireto = direto.rows[0][0].toDouble();
    EXPECT_NEAR(giveawayDireto, 0.39, 1e-9);
    EXPECT_NEAR(padrao[QLatin1String("giveaway_kg")].toDouble(), giveawayDireto, 1e-9);
    EXPECT_DOUBLE_EQ(padrao[QLatin1String("nominal_kg")].toDouble(), 30);
    EXPECT_DOUBLE_EQ(padrao[QLatin1String("giveaway_pct")].toDouble(), 1.3);

    // No order-item limits: 0.7 and 1.7 times the gross weight.
    const QJsonObject semLimites = produto(linha(raiz, 2), 3);
    EXPECT_DOUBLE_EQ(semLimites[QLatin1String("limite_minimo")].toDouble(), 3.5);
    EXPECT_DOUBLE_EQ(semLimites[QLatin1String("limite_maximo")].toDouble(), 8.5);
}

// A day kept up to a moment and read again only after it adds up as a day read at once.
TEST_P(PainelTest, KeptDayPlusNewRecordsEqualsDayReadAtOnce)
{
    painel::ConsultaDia consulta(*bancos_.leitura);
    painel::CacheDia cache(consulta, 120);
    const QDateTime manha(dia, QTime(8, 6, 0));
    const painel::AgregadoDia antes = cache.dia(dia, manha);
    EXPECT_EQ(antes.linhas.value(1).aceitas, 7) << "records after the kept moment are read too";

    fabrica_->registro(1, QDateTime(dia, QTime(8, 5, 0)), QStringLiteral("ERROR_0008: x"));
    const painel::AgregadoDia depois = cache.dia(dia, QDateTime(dia, QTime(9, 0, 0)));
    const painel::AgregadoDia direto = consulta.agregar(dia.startOfDay(), dia.addDays(1).startOfDay());
    EXPECT_EQ(depois.linhas.value(1).rejeitadas, 6);
    EXPECT_EQ(depois.linhas.value(1).porErro, direto.linhas.value(1).porErro);
    EXPECT_EQ(depois.linhas.value(1).porFaixa, direto.linhas.value(1).porFaixa);
    EXPECT_EQ(depois.linhas.value(1).produtos.value(2).faixas, direto.linhas.value(1).produtos.value(2).faixas);
}

TEST_P(PainelTest, SessionCannotWrite)
{
    EXPECT_THROW(bancos_.leitura->execute(QStringLiteral(
                     "insert into kavro_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao) "
                     "values (9, 1, 'X')")),
        platform::db::DbError);
    EXPECT_THROW(bancos_.leitura->execute(QStringLiteral("delete from kavro_pcp.producao_automatica")),
        platform::db::DbError);
    EXPECT_EQ(bancos_.escrita->execute(QStringLiteral("select count(*) from kavro_pcp.producao_automatica"))
                  .rows[0][0]
                  .toInt(),
        17);
}

INSTANTIATE_TEST_SUITE_P(Backends, PainelTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
    testsupport::backendName);

} // namespace
