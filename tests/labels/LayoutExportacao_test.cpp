/*
 * Checks the formatting that turns query rows into export label lines, without database or
 * printer. MontaLinhasLayout takes the fields in order and a result set built in memory, and gives
 * one line per record for each row. FormataNumeroOracle and FormataDataOracle apply the masks of
 * Oracle's TO_CHAR in the forms the layouts use, and raise ErroEtiqueta for a mask they do not
 * support.
 */
#include "labels/ErroEtiqueta.h"
#include "labels/FormatoOracle.h"
#include "labels/MontaColunaLayout.h"

#include <gtest/gtest.h>

using platform::db::Column;
using platform::db::FieldKind;
using platform::db::ResultSet;

namespace
{

// Builds a field that reads a column. The defaults describe the plainest one: no fixed width, no
// trimming and no mask.
TCampoLayout valor(const char* registro, const char* coluna, bool fixo = false, int tamanho = 0,
    bool apara = false, const char* formato = "")
{
    TCampoLayout c;
    c.ordemRegistro = QLatin1String(registro);
    c.tipo = QStringLiteral("V");
    c.conteudo = QLatin1String(coluna);
    c.fixo = fixo;
    c.tamanho = tamanho;
    c.eliminaEspacoVazio = apara;
    c.formato = QLatin1String(formato);
    return c;
}

// Columns A and B (text) and P (number), one row per entry.
ResultSet dados(const QVector<QVector<QVariant>>& linhas)
{
    ResultSet r;
    r.columns = { Column { "a", "A", FieldKind::Text }, Column { "b", "B", FieldKind::Text },
        Column { "p", "P", FieldKind::Number } };
    r.rows = linhas;
    return r;
}

} // namespace

TEST(MontaLinhasLayoutTest, oneLinePerRecordForEveryRow)
{
    const std::vector<TCampoLayout> campos { valor("1", "A"), valor("1", "B"),
        valor("2", "p", false, 0, false, "990D00") };
    EXPECT_EQ(MontaLinhasLayout(campos, dados({ { "AB", "X", 12.5 } })), (QStringList { "ABX", "12,50" }));
    // The records start over for each row, so two rows with two records give four lines, in row
    // order.
    EXPECT_EQ(MontaLinhasLayout(campos, dados({ { "AB", "X", 12.5 }, { "CD", "Y", -3.0 } })),
        (QStringList { "ABX", "12,50", "CDY", "-3,00" }));
}

TEST(MontaLinhasLayoutTest, fixedPaddingStaysInsideALineButIsLostAtItsEnd)
{
    // AB is filled to 10 places, which puts X in the eleventh. X is filled to 3 as well, but those
    // two blanks end the line and disappear.
    const std::vector<TCampoLayout> meio { valor("1", "A", true, 10), valor("1", "B", true, 3) };
    EXPECT_EQ(MontaLinhasLayout(meio, dados({ { "AB", "X", 1.0 } })), QStringList { "AB        X" });
    const std::vector<TCampoLayout> fim { valor("1", "A", true, 10) };
    EXPECT_EQ(MontaLinhasLayout(fim, dados({ { "AB", "X", 1.0 } })), QStringList { "AB" });
    // Too long a value is cut to the width; a null value takes no room at all.
    const std::vector<TCampoLayout> corte { valor("1", "A", true, 2), valor("1", "B", true, 4),
        valor("1", "A") };
    // ABCD is cut to AB, the null adds nothing in spite of its width of 4, and the last field,
    // without a fixed width, adds ABCD in full.
    EXPECT_EQ(MontaLinhasLayout(corte, dados({ { "ABCD", QVariant(), 1.0 } })), QStringList { "ABABCD" });
}

TEST(MontaLinhasLayoutTest, emptyFieldListGivesOneEmptyLinePerRow)
{
    EXPECT_EQ(
        MontaLinhasLayout({}, dados({ { "a", "b", 1.0 }, { "c", "d", 2.0 } })), (QStringList { "", "" }));
}

TEST(MontaLinhasLayoutTest, constantsAndMissingColumn)
{
    TCampoLayout constante = valor("1", "LOTE: ");
    // For type C the content is the text itself, not a column name. Its closing blank survives
    // because another field follows on the line.
    constante.tipo = QStringLiteral("C");
    EXPECT_EQ(MontaLinhasLayout({ constante, valor("1", "a") }, dados({ { "7", "", 0.0 } })),
        QStringList { "LOTE: 7" });
    EXPECT_THROW(MontaLinhasLayout({ valor("1", "NAO_EXISTE") }, dados({ { "7", "", 0.0 } })), ErroEtiqueta);
}

TEST(FormatoOracleTest, numberMasksWriteDecimalCommaAndKeepASignPlace)
{
    // A mask without FM reserves one place for the sign: 990D00 has 6 characters, so 12,50 is
    // filled to 7. A number too large gives # over that whole width, as 12345 does in 999. FM
    // removes the blanks and the trailing zeros of 9 places, so 1.5 becomes 1,5. D writes a comma,
    // but a point in the mask stays a point.
    const struct {
        double valor;
        const char* formato;
        const char* esperado;
    } casos[] = {
        { 12.5, "990D00", "  12,50" },
        { -5, "990D00", "  -5,00" },
        { 0.5, "99D99", "   ,50" },
        { 1234.5, "9G999D99", " 1.234,50" },
        { 0, "999", "   0" },
        { 12345, "999", "####" },
        { 1.5, "FM999D99", "1,5" },
        { 42, "FM00000", "00042" },
        { -7, "S99", " -7" },
        { 7, "99MI", " 7 " },
        { -7, "99PR", " <7>" },
        { 3.14159, "9.99", " 3.14" },
    };
    for (const auto& c : casos)
        EXPECT_EQ(FormataNumeroOracle(c.valor, QLatin1String(c.formato)), QLatin1String(c.esperado))
            << c.valor << " " << c.formato;
    EXPECT_THROW(FormataNumeroOracle(1, QStringLiteral("99X")), ErroEtiqueta);
}

TEST(FormatoOracleTest, dateMasks)
{
    const QDateTime dt(QDate(2026, 3, 7), QTime(14, 5, 9));
    EXPECT_EQ(FormataDataOracle(dt, QStringLiteral("DD/MM/YYYY HH24:MI:SS")),
        QStringLiteral("07/03/2026 14:05:09"));
    // Mask letters work in lower case as well, and YY keeps the last two digits of the year.
    EXPECT_EQ(FormataDataOracle(dt, QStringLiteral("ddmmyy")), QStringLiteral("070326"));
    // Month names are not supported: the mask is refused instead of being copied into the label.
    EXPECT_THROW(FormataDataOracle(dt, QStringLiteral("DD/MON")), ErroEtiqueta);
}
