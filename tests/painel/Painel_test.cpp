// The plant view's day against a fixture day on both backends, through its read-only session.
#include "painel/CacheDia.h"
#include "painel/ConsultaDia.h"
#include "painel/PainelDia.h"
#include "platform/db/DbError.h"
#include "tests/painel/DiaFixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>
#include <gtest/gtest.h>

using namespace painelteste;
using platform::db::BoundValue;
using platform::db::Connection;
using platform::db::ParamType;
using testsupport::Backend;

namespace
{

// A fixed day in the past makes the expected slots and times constants, and keeps whatever depends
// on today out of the results.
const QDate dia(2026, 3, 10);

// An aggregate as text, weights to the gram: two aggregates are equal when their texts are.
QString comoTexto(const painel::AgregadoDia& dia)
{
    QStringList linhas;
    for (auto l = dia.linhas.cbegin(); l != dia.linhas.cend(); ++l) {
        const painel::AgregadoLinha& a = l.value();
        QStringList partes { QStringLiteral("linha %1: %2 aceitas, %3 rejeitadas, ultima %4")
                                 .arg(l.key())
                                 .arg(a.aceitas)
                                 .arg(a.rejeitadas)
                                 .arg(a.ultimaCaixa.toString(Qt::ISODate)) };
        for (auto e = a.porErro.cbegin(); e != a.porErro.cend(); ++e)
            partes << QStringLiteral("%1=%2").arg(e.key()).arg(e.value());
        // Slot number, then accepted and rejected boxes: "faixa 97=4/0" is 08:05 to 08:10 with
        // four accepted.
        for (auto f = a.porFaixa.cbegin(); f != a.porFaixa.cend(); ++f)
            partes << QStringLiteral("faixa %1=%2/%3").arg(f.key()).arg(f.value().first).arg(f.value().second);
        for (auto p = a.produtos.cbegin(); p != a.produtos.cend(); ++p) {
            const painel::PesosProduto& w = p.value();
            QStringList bandas;
            for (auto b = w.faixas.cbegin(); b != w.faixas.cend(); ++b)
                bandas << QStringLiteral("%1:%2").arg(b.key()).arg(b.value());
            partes << QStringLiteral("produto %1: %2 caixas %3 kg, padrao %4 %5 kg, giveaway %6 kg [%7]")
                          .arg(p.key())
                          .arg(w.caixas)
                          .arg(w.somaLiquido, 0, 'f', 3)
                          .arg(w.caixasPadrao)
                          .arg(w.somaNominal, 0, 'f', 3)
                          .arg(w.giveaway, 0, 'f', 3)
                          .arg(bandas.join(u' '));
        }
        linhas << partes.join(QStringLiteral("; "));
    }
    return linhas.join(u'\n');
}

// The day's station records added up here, one by one, as the page means them: the reference the
// summary the triggers keep is held to.
painel::AgregadoDia somaDosRegistros(Connection& c, const QDate& d)
{
    const auto r = c.execute(
        QStringLiteral("select COALESCE(pa.id_linha_producao, 0), pa.data_criacao, pa.mensagem_erro,\n"
                       "       p.sequencial_produto, le.peso, le.peso_padrao_real\n"
                       "  from kavro_pcp.producao_automatica pa\n"
                       "  left join kavro_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada\n"
                       "  left join kavro_ven.produto p on p.sequencial_produto = le.sequencial_produto\n"
                       " where pa.origem_automatica = 1 and pa.data_criacao >= :inicio and pa.data_criacao < :fim"),
        { { QStringLiteral("INICIO"), BoundValue { ParamType::DateTime, d.startOfDay() } },
            { QStringLiteral("FIM"), BoundValue { ParamType::DateTime, d.addDays(1).startOfDay() } } });
    // "ERROR_0008: Peso abaixo do permitido" gives "ERROR_0008". The anchor keeps a code in the
    // middle of a message from counting; such messages go under OUTRO.
    static const QRegularExpression codigo(QStringLiteral("^ERROR_\\d{4}"));
    painel::AgregadoDia dia;
    for (const auto& row : r.rows) {
        painel::AgregadoLinha& linha = dia.linhas[qint64(row[0].toDouble())];
        // The time may arrive as a QDateTime or as text. The first 19 characters are exactly
        // "yyyy-MM-dd HH:mm:ss", so a fraction of a second after them does not spoil the parsing.
        const QDateTime quando = row[1].metaType().id() == QMetaType::QDateTime
            ? row[1].toDateTime()
            : QDateTime::fromString(row[1].toString().left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QString mensagem = row[2].toString();
        // A null message becomes an empty string here, so that record is a reject under OUTRO.
        const bool aceita = mensagem == painel::ConsultaDia::mensagemAceita;
        // Twelve slots of five minutes per hour: 08:12 is 8 * 12 + 12 / 5 = 98, and the day runs
        // from 0 to 287.
        auto& faixa = linha.porFaixa[quando.time().hour() * 12 + quando.time().minute() / 5];
        (aceita ? faixa.first : faixa.second) += 1;
        (aceita ? linha.aceitas : linha.rejeitadas) += 1;
        if (!aceita) {
            const auto m = codigo.match(mensagem.trimmed());
            linha.porErro[m.hasMatch() ? m.captured() : QStringLiteral("OUTRO")] += 1;
        }
        // Done before the continue below, so a rejected box can be the line's last one too.
        linha.ultimaCaixa = std::max(linha.ultimaCaixa, quando);
        // An accepted record whose lot entry or product is missing stays in the line's count but
        // adds no weight, so the boxes of the products may sum to fewer than aceitas.
        if (!aceita || row[3].isNull())
            continue;
        // With a measured weight in peso_padrao_real, peso is the nominal weight; without one,
        // peso itself is the net weight. Mixing the two up would put standard boxes all in the
        // nominal band.
        const bool padrao = !row[5].isNull();
        const double liquido = padrao ? row[5].toDouble() : row[4].toDouble();
        painel::PesosProduto& w = linha.produtos[qint64(row[3].toDouble())];
        w.caixas += 1;
        w.somaLiquido += liquido;
        // Bands of 0.05 kg numbered from zero: 9.51 * 20 = 190.2 falls in band 190, which is 9.50
        // to 9.55 kg.
        w.faixas[int(std::floor(liquido * 20))] += 1;
        if (padrao) {
            w.caixasPadrao += 1;
            w.somaNominal += row[4].toDouble();
            // Cut at zero box by box, not on the sum: 9.93 kg against 10 adds nothing and does not
            // reduce what heavier boxes gave away. The nominal weight of that box still enters
            // somaNominal.
            w.giveaway += std::max(0.0, liquido - row[4].toDouble());
        }
    }
    return dia;
}

// Each test runs once per backend on a freshly filled database. Changes go through the writing
// connection and what is checked is read through the reading one, as the page reads it.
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

    // Searches by id, so the tests do not depend on the order of the lines. A missing line is
    // reported and an empty object returned, which lets the test go on to its other checks.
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
    // The counts sum to the line's 5 rejects. OUTRO is the hostile message, which does not begin
    // with a code.
    EXPECT_EQ(l1[QLatin1String("por_erro")].toObject(),
        (QJsonObject { { QStringLiteral("ERROR_0015"), 2 }, { QStringLiteral("ERROR_0008"), 1 },
            { QStringLiteral("ERROR_0019"), 1 }, { QStringLiteral("OUTRO"), 1 } }));
    // This is the time of a rejected box: the last box is the last record, accepted or not.
    EXPECT_EQ(l1[QLatin1String("ultima_caixa")].toString(), QStringLiteral("2026-03-10T08:12:00"));
    EXPECT_TRUE(l1[QLatin1String("segundos_desde_ultima")].isNull()) << "only today's lines have an age";
    const QJsonObject por5min = l1[QLatin1String("por_5min")].toObject();
    // The three arrays run in parallel: position 2 is slot 97 with 4 accepted and 0 rejected.
    // Slots without boxes are left out rather than sent as zeros, which is why 0 is followed by
    // 96. The sums are again 7 and 5.
    EXPECT_EQ(por5min[QLatin1String("faixas")].toArray(), (QJsonArray { 0, 96, 97, 98 })) << "00:00, 08:00, 08:05, 08:10";
    EXPECT_EQ(por5min[QLatin1String("aceitas")].toArray(), (QJsonArray { 1, 2, 4, 0 }));
    EXPECT_EQ(por5min[QLatin1String("rejeitadas")].toArray(), (QJsonArray { 0, 3, 0, 2 }));

    const QJsonArray ultimos = l1[QLatin1String("ultimos")].toArray();
    // All of the line's records, 7 + 5, newest first: position 0 is the one of 08:12 and position
    // 11 the one of midnight.
    ASSERT_EQ(ultimos.size(), 12);
    EXPECT_EQ(ultimos[0][QLatin1String("mensagem")].toString(), mensagemHostil);
    EXPECT_FALSE(ultimos[0][QLatin1String("aceita")].toBool());
    EXPECT_EQ(ultimos[11][QLatin1String("data_criacao")].toString(), QStringLiteral("2026-03-10T00:00:00"));
    EXPECT_EQ(ultimos[11][QLatin1String("produto")].toString(), QStringLiteral("PICANHA"));
    EXPECT_DOUBLE_EQ(ultimos[11][QLatin1String("peso_liquido")].toDouble(), 9.02);

    // Each record's product as SQL joins it: the lot entry's, else the pre-label's (rejected boxes).
    QHash<qint64, QPair<QString, QString>> produtoDireto;
    for (const auto& row : bancos_.escrita->execute(QStringLiteral(
             "select pa.id_producao_automatica, p.codigo_produto, p.descricao from kavro_pcp.producao_automatica pa\n"
             "  left join kavro_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada\n"
             "  left join kavro_pcp.pre_etiqueta pe on pe.id_pre_etiqueta = pa.id_pre_etiqueta\n"
             "  left join kavro_ven.produto p\n"
             "         on p.sequencial_produto = COALESCE(le.sequencial_produto, pe.sequencial_produto)"))
                              .rows)
        produtoDireto.insert(qint64(row[0].toDouble()),
            { row[1].isNull() ? QString() : row[1].toString(), row[2].isNull() ? QString() : row[2].toString() });
    int comProduto = 0;
    for (const QJsonObject& l : { l1, linha(raiz, 2) })
        for (const QJsonValue& r : l[QLatin1String("ultimos")].toArray()) {
            const auto direto = produtoDireto.value(qint64(r[QLatin1String("id_producao_automatica")].toDouble()));
            EXPECT_EQ(r[QLatin1String("codigo_produto")].toString(), direto.first);
            EXPECT_EQ(r[QLatin1String("produto")].toString(), direto.second);
            comProduto += direto.second.isEmpty() ? 0 : 1;
        }
    // Without this the loop would also pass if both sides had no product for any record.
    EXPECT_GT(comProduto, 0);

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
    // The four weights are 9.02, 9.51, 10.26 and 12.34 kg, in bands 180, 190, 205 and 246. The
    // last one lies above the upper limit of 12 kg and is still in the distribution: the limits do
    // not cut it.
    EXPECT_EQ(comum[QLatin1String("caixas")].toInt(), 4);
    EXPECT_EQ(comum[QLatin1String("descricao")].toString(), QStringLiteral("PICANHA"));
    EXPECT_DOUBLE_EQ(comum[QLatin1String("limite_minimo")].toDouble(), 8);
    EXPECT_DOUBLE_EQ(comum[QLatin1String("limite_maximo")].toDouble(), 12);
    EXPECT_EQ(faixas(comum).section(u' ', 0, 1), QStringLiteral("9: 1")); // 9.00-9.05 kg
    // The text has one space after the colon and one between neighbours, so the number of spaces
    // equals the number of bands: 180 to 246 inclusive is 67.
    EXPECT_EQ(faixas(comum).count(u' '), 1 + (246 - 180)) << "bands of 9.00 to 12.35 kg";
    const QJsonArray bandas = comum[QLatin1String("distribuicao")][QLatin1String("caixas")].toArray();
    // The array begins at the first band with a box, so band 190 is at position 190 - 180.
    EXPECT_EQ(bandas[190 - 180].toInt(), 1); // 9.51
    EXPECT_EQ(bandas[205 - 180].toInt(), 1); // 10.26
    EXPECT_EQ(bandas[246 - 180].toInt(), 1); // 12.34
    // No box of this product has a measured weight beside a nominal one, so the field is absent,
    // which is not the same as a giveaway of zero.
    EXPECT_FALSE(comum.contains(QLatin1String("giveaway_kg")));

    // Standard weight: bands of the measured net weight, limits the tolerance around 10 kg.
    const QJsonObject padrao = produto(l1, 2);
    EXPECT_EQ(padrao[QLatin1String("caixas_peso_padrao")].toInt(), 3);
    // Times 20 and rounded down the weights give bands 198, 202 and 205, hence boxes at positions
    // 0, 4 and 7 counted from 9.90 kg.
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
    // Ties the reference itself to a number worked out by hand, so a query that found no boxes
    // could not agree with a page showing zero.
    EXPECT_NEAR(giveawayDireto, 0.39, 1e-9);
    EXPECT_NEAR(padrao[QLatin1String("giveaway_kg")].toDouble(), giveawayDireto, 1e-9);
    // All three boxes count here, the light one too: 3 * 10 = 30 kg, and 0.39 / 30 is 1.3 %.
    EXPECT_DOUBLE_EQ(padrao[QLatin1String("nominal_kg")].toDouble(), 30);
    EXPECT_DOUBLE_EQ(padrao[QLatin1String("giveaway_pct")].toDouble(), 1.3);

    // No order-item limits: 0.7 and 1.7 times the gross weight.
    const QJsonObject semLimites = produto(linha(raiz, 2), 3);
    // Both values come from a gross weight of 5 kg: 0.7 * 5 and 1.7 * 5.
    EXPECT_DOUBLE_EQ(semLimites[QLatin1String("limite_minimo")].toDouble(), 3.5);
    EXPECT_DOUBLE_EQ(semLimites[QLatin1String("limite_maximo")].toDouble(), 8.5);
}

// Each line's newest records are kept; a refresh reads only the last minutes again, which brings
// new boxes and a box taken back meanwhile.
TEST_P(PainelTest, NewestRecordsKeptAndTheLastMinutesReadAgain)
{
    painel::ConsultaDia consulta(*bancos_.leitura);
    painel::CacheDia cache(consulta, 3, 120);
    const auto mensagens = [&](const QDateTime& agora) {
        QStringList lista;
        for (const painel::Registro& r : cache.ultimos(dia, agora, { 1 }).value(1))
            lista << r.criacao.toString(QStringLiteral("HH:mm:ss")) + u' ' + r.mensagem.left(10);
        return lista.join(QStringLiteral(", ")).toStdString();
    };
    EXPECT_EQ(mensagens(QDateTime(dia, QTime(8, 13, 0))), "08:12:00 <svg onloa, 08:11:00 ERROR_0019, 08:09:30 Gerado Lot");

    // Within the margin: a new box and the newest accepted box taken back.
    const auto caixa = fabrica_->aceita(1, 1, QDateTime(dia, QTime(8, 12, 30)), 9.7);
    fabrica_->desfazer(caixa);
    // Three records are kept per line, so the new one pushes out the one of 08:09:30.
    EXPECT_EQ(mensagens(QDateTime(dia, QTime(8, 14, 0))), "08:12:30 ERROR_9992, 08:12:00 <svg onloa, 08:11:00 ERROR_0019");
    // Before the kept moment: taken as final, not read again.
    fabrica_->registro(1, QDateTime(dia, QTime(8, 10, 0)), QStringLiteral("ERROR_0008: x"));
    fabrica_->registro(1, QDateTime(dia, QTime(8, 20, 0)), QStringLiteral("ERROR_0015: x"));
    EXPECT_EQ(mensagens(QDateTime(dia, QTime(8, 21, 0))), "08:20:00 ERROR_0015, 08:12:30 ERROR_9992, 08:12:00 <svg onloa");
}

// Every way a record or its lot entry changes keeps the summary equal to the records added up.
TEST_P(PainelTest, SummaryFollowsEveryChangeOfTheRecords)
{
    painel::ConsultaDia consulta(*bancos_.leitura);
    Connection& c = *bancos_.escrita;
    // Compares the summary as the page reads it with the records added up, both taken from the
    // database at that moment. passo names the change in the failure message.
    const auto igual = [&](const char* passo) {
        EXPECT_EQ(comoTexto(consulta.resumo(dia)), comoTexto(somaDosRegistros(c, dia))) << passo;
    };
    igual("the fixture day");

    // The label did not print: the accepted box becomes ERROR_9992 and its lot entry is gone.
    const auto caixa = fabrica_->aceita(1, 2, QDateTime(dia, QTime(8, 14, 10)), 10, 10.41);
    // Read after the box was accepted, so taking it back must lower the count by exactly one.
    const int antes = consulta.resumo(dia).linhas.value(1).aceitas;
    fabrica_->desfazer(caixa);
    const painel::AgregadoLinha depois = consulta.resumo(dia).linhas.value(1);
    EXPECT_EQ(depois.aceitas, antes - 1);
    EXPECT_EQ(depois.porErro.value(QStringLiteral("ERROR_9992")), 1);
    // The box taken back was of product 2, which is left with the three of the fixture day. Its
    // weight and its band have to go as well, which the full comparison below checks.
    EXPECT_EQ(depois.produtos.value(2).caixas, 3);
    EXPECT_EQ(depois.ultimaCaixa, QDateTime(dia, QTime(8, 14, 10))) << "the error record is still the day's last";
    igual("a box taken back");

    // The changes run one after another on the same database, each on the state the ones before it
    // left, so moving or inserting one may alter which rows a later one finds. Deleting every
    // record of 08:10 to 08:15 asks the most of the summary: the reference has no entry for slot
    // 98 then, so one still shown as 0/0 would fail.
    const struct {
        const char* passo;
        const char* sql;
    } mudancas[] = {
        { "the lot entry deleted before its record changes",
            "delete from kavro_pcp.lote_entrada where id_lote_entrada = (select min(id_lote_entrada) "
            "from kavro_pcp.lote_entrada where sequencial_produto = 1)" },
        { "a lot entry's weight corrected", "update kavro_pcp.lote_entrada set peso = peso + 0.33 where sequencial_produto = 1" },
        { "a lot entry moved to another product",
            "update kavro_pcp.lote_entrada set sequencial_produto = 3 where peso_padrao_real = 10.12" },
        { "the newest record of a slot deleted",
            "delete from kavro_pcp.producao_automatica where data_criacao = '2026-03-10 08:12:00'" },
        { "every record of a slot deleted",
            "delete from kavro_pcp.producao_automatica where data_criacao >= '2026-03-10 08:10:00' "
            "and data_criacao < '2026-03-10 08:15:00'" },
        { "a record moved to another line", "update kavro_pcp.producao_automatica set id_linha_producao = 2 "
                                            "where data_criacao = '2026-03-10 08:09:00'" },
        { "a record without a message", "update kavro_pcp.producao_automatica set mensagem_erro = null "
                                        "where data_criacao = '2026-03-10 08:04:00'" },
        { "a label run's record taken for the station's",
            "update kavro_pcp.producao_automatica set origem_automatica = 1 where origem_automatica = 0" },
    };
    for (const auto& m : mudancas) {
        c.execute(QString::fromUtf8(m.sql));
        // Compared after every statement, since a later change could undo an error left by an
        // earlier one.
        igual(m.passo);
    }
    // A record written before its lot entry (the station writes the entry first).
    fabrica_->registro(2, QDateTime(dia, QTime(11, 0, 0)), painel::ConsultaDia::mensagemAceita, 777);
    c.execute(QStringLiteral("insert into kavro_pcp.lote_entrada (id_lote_entrada, sequencial_produto, peso) "
                             "values (777, 3, 6.07)"));
    igual("a lot entry written after its record");
    EXPECT_EQ(consulta.resumo(dia).linhas.value(2).produtos.value(3).caixas, 2);
}

// The kept summary reads again only the rows changed since the last read, and stays whole.
TEST_P(PainelTest, KeptSummaryReadsOnlyChangedRows)
{
    painel::ConsultaDia consulta(*bancos_.leitura);
    painel::CacheDia cache(consulta);
    const QDateTime agora(dia, QTime(8, 13, 0));
    // The first read takes the whole day; the later one starts from what this one kept.
    EXPECT_EQ(comoTexto(cache.agregado(dia, agora)), comoTexto(somaDosRegistros(*bancos_.escrita, dia)));

    fabrica_->desfazer(fabrica_->aceita(1, 1, QDateTime(dia, QTime(8, 12, 40)), 11.11));
    fabrica_->aceita(1, 2, QDateTime(dia, QTime(8, 12, 50)), 10, 10.08);
    fabrica_->registro(2, QDateTime(dia, QTime(8, 12, 55)), QStringLiteral("ERROR_0015: x"));
    // A row changed before the last read, as far as its stamp tells: not read again.
    bancos_.escrita->execute(QStringLiteral("update kavro_pcp.resumo_producao_faixa set aceitas = 99, "
                                            "alterado = '2000-01-01 00:00:00' where faixa = 0"));
    // A minute later by the time passed in, not by the clock.
    const painel::AgregadoDia kept = cache.agregado(dia, agora.addSecs(60));
    EXPECT_EQ(kept.linhas.value(1).porFaixa.value(0).first, 1) << "the row stamped as unchanged is kept";
    // Read directly, the altered value is there, so the 1 above can only come from the kept copy.
    EXPECT_EQ(consulta.resumo(dia).linhas.value(1).porFaixa.value(0).first, 99);
    bancos_.escrita->execute(
        QStringLiteral("update kavro_pcp.resumo_producao_faixa set aceitas = 1 where faixa = 0"));
    // The reference comes from the records, which the updates made directly on the summary did not
    // touch. The kept day must therefore hold the new boxes and the old slots together.
    EXPECT_EQ(comoTexto(kept), comoTexto(somaDosRegistros(*bancos_.escrita, dia)));
}

// A database installed before the summary existed gets it, filled from its records, when opened
// for writing; opening it again changes nothing.
TEST_P(PainelTest, OlderDatabaseGetsTheSummaryFilledFromItsRecords)
{
    Connection& c = *bancos_.escrita;
    testsupport::removeProductionSummary(c);
    const QDate outroDia = dia.addDays(-3);
    // Written while the summary does not exist, so these boxes can reach it only by being filled
    // in from the records. A second day also shows that the filling is not limited to one date.
    fabrica_->dia(outroDia);

    schema::upgrade(c);
    // The second run must find the summary already there; filling it once more on top would double
    // the counts, 14 instead of the 7 expected below.
    schema::upgrade(c);
    painel::ConsultaDia consulta(*bancos_.leitura);
    for (const QDate& d : { dia, outroDia })
        EXPECT_EQ(comoTexto(consulta.resumo(d)), comoTexto(somaDosRegistros(c, d))) << qPrintable(d.toString(Qt::ISODate));
    // A fixed number beside the comparisons, which two empty days would also satisfy.
    EXPECT_EQ(consulta.resumo(dia).linhas.value(1).aceitas, 7);
    // The triggers are back: a new box counts.
    fabrica_->aceita(1, 1, QDateTime(dia, QTime(9, 30, 0)), 9.61);
    // The filling is over by now, so the eighth box can only have been counted as it was written.
    EXPECT_EQ(consulta.resumo(dia).linhas.value(1).aceitas, 8);
    EXPECT_EQ(comoTexto(consulta.resumo(dia)), comoTexto(somaDosRegistros(c, dia)));
}

TEST_P(PainelTest, SessionCannotWrite)
{
    EXPECT_THROW(bancos_.leitura->execute(QStringLiteral(
                     "insert into kavro_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao) "
                     "values (9, 1, 'X')")),
        platform::db::DbError);
    EXPECT_THROW(bancos_.leitura->execute(QStringLiteral("delete from kavro_pcp.producao_automatica")),
        platform::db::DbError);
    // Counted through the writing connection over the whole table, so it is more than the 8 + 6
    // boxes the page shows for the day. An unchanged 17 says that the refused delete removed
    // nothing.
    EXPECT_EQ(bancos_.escrita->execute(QStringLiteral("select count(*) from kavro_pcp.producao_automatica"))
                  .rows[0][0]
                  .toInt(),
        17);
}

// The read-only role reads what the page shows and nothing else of the host schemas.
TEST(PapelLeituraTest, RefusedOnTablesPainelDoesNotRead)
{
    const Bancos bancos = abrirBancos(Backend::Postgres);
    for (const char* tabela : { "kavro_pcp.tabela_pcp", "kavro_pcp.balanca", "kavro_mat.material", "kavro_fis.empresa",
             "kavro.kavro_session_sessao" })
        EXPECT_THROW(bancos.leitura->execute(QStringLiteral("select count(*) from %1").arg(QLatin1String(tabela))),
            platform::db::DbError)
            << tabela;
    // A count gives one row whatever the table holds, so this checks the permission and not the
    // contents. It also shows that the session still works after the refusals, which therefore
    // were not those of a broken connection.
    EXPECT_EQ(bancos.leitura->execute(QStringLiteral("select count(*) from kavro_pcp.resumo_producao_faixa")).rows.size(), 1);
}

// Every TEST_P above runs on both backends, so the SQL in them has to be valid on both.
INSTANTIATE_TEST_SUITE_P(Backends, PainelTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
    testsupport::backendName);

} // namespace
