// The journal of readings kept while the database is away: what a new station start finds in it.
#include "station/TDiarioLeituras.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

TEST(DiarioLeituras, entriesSurviveARestartInOrderWithTheRecordTheyWereGiven)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("diario.jsonl"));
    {
        TDiarioLeituras d(arquivo);
        EXPECT_TRUE(d.vazio());
        ASSERT_TRUE(d.acrescenta(QStringLiteral("A\"12500g"), QStringLiteral("erro a")));
        ASSERT_TRUE(d.acrescenta(QStringLiteral("B\n12600g"), QStringLiteral("erro b")));
        ASSERT_TRUE(d.acrescenta(QString(), QStringLiteral("ligação perdida")));
        d.marcaPrimeira(41); // the station ends before the record's commit is known
    }
    TDiarioLeituras d(arquivo);
    ASSERT_EQ(d.entradas().size(), 3);
    EXPECT_EQ(d.entradas()[0].leitura, QStringLiteral("A\"12500g"));
    EXPECT_EQ(d.entradas()[0].registro, 41);
    EXPECT_EQ(d.entradas()[1].leitura, QStringLiteral("B\n12600g"));
    EXPECT_FALSE(d.entradas()[1].registro);
    EXPECT_EQ(d.entradas()[2].erro, QStringLiteral("ligação perdida"));
    d.retiraPrimeira();
    d.retiraPrimeira();
    EXPECT_EQ(TDiarioLeituras(arquivo).entradas().size(), 1);
    d.retiraPrimeira();
    EXPECT_FALSE(QFile::exists(arquivo)); // an empty journal leaves no file
}

TEST(DiarioLeituras, aLineThatIsNotAnEntryIsLeftOutAndTheRestCounts)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("diario.jsonl"));
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"leitura\":\"X\",\"erro\":\"e\"}\n"
            "not json\n"
            "{\"leitura\":7,\"erro\":\"e\"}\n"
            "{\"leitura\":\"Y\",\"erro\":\"e\",\"registro\":\"9\"}\n"
            "{\"leitura\":\"Z\",\"er");
    f.close();
    TDiarioLeituras d(arquivo);
    ASSERT_EQ(d.entradas().size(), 2);
    EXPECT_EQ(d.entradas()[0].leitura, QStringLiteral("X"));
    EXPECT_EQ(d.entradas()[1].leitura, QStringLiteral("Y"));
    EXPECT_FALSE(d.entradas()[1].registro); // a record id that is not a number names none

    // The torn line a crash left must not swallow the next entry.
    ASSERT_TRUE(d.acrescenta(QStringLiteral("W"), QStringLiteral("e")));
    TDiarioLeituras depois(arquivo);
    ASSERT_EQ(depois.entradas().size(), 3);
    EXPECT_EQ(depois.entradas()[2].leitura, QStringLiteral("W"));
}

// Working through a long journal, with readings still arriving: a restart at any step finds exactly
// the entries not yet done, the first one with the record it was given.
TEST(DiarioLeituras, aRestartAtAnyStepOfALongJournalFindsWhatIsLeft)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("diario.jsonl"));
    TDiarioLeituras d(arquivo);
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(d.acrescenta(QString::number(i), QStringLiteral("e")));
    int proxima = 300;
    for (int feitas = 0; feitas < 400; ++feitas) {
        d.marcaPrimeira(1000 + feitas);
        if (feitas % 3 == 0) {
            ASSERT_TRUE(d.acrescenta(QString::number(proxima++), QStringLiteral("e")));
        }
        if (feitas % 50 == 7) {
            TDiarioLeituras reaberto(arquivo);
            ASSERT_EQ(reaberto.entradas().size(), d.entradas().size()) << feitas;
            EXPECT_EQ(reaberto.entradas().first().leitura, d.entradas().first().leitura);
            EXPECT_EQ(reaberto.entradas().first().registro, 1000 + feitas);
            EXPECT_EQ(reaberto.entradas().last().leitura, d.entradas().last().leitura);
            EXPECT_FALSE(reaberto.entradas().last().registro);
        }
        d.retiraPrimeira();
    }
    const QList<TDiarioLeituras::Entrada> restam = TDiarioLeituras(arquivo).entradas();
    ASSERT_EQ(restam.size(), proxima - 400);
    EXPECT_EQ(restam.first().leitura, QStringLiteral("400"));
    // Steps done are folded away: the file stays about the size of what is left.
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_LE(f.readAll().count('\n'), 2 * restam.size() + 64);
}

} // namespace
