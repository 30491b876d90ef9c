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
}

} // namespace
