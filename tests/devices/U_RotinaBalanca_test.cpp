/*
 * Drives TBalanca through its two steps for scale data. geraStringLeitura collects serial chunks
 * and returns one frame per call once a start character and enough text have arrived;
 * processarString takes a frame and updates weight, stability and StringProcessada according to
 * the public configuration fields. Both keep state between calls, so the tests feed input in
 * sequence to one object and check along the way. The scenarios run with a point and with a comma
 * as the process-wide decimal separator.
 */
#include "devices/U_RotinaBalanca.h"
#include "platform/Format.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>

using platform::Format;

TEST(SomenteDigitos, keepsOnlyAsciiDigitsInOrder)
{
    EXPECT_EQ(SomenteDigitos(""), "");
    // Sign, separators, letter and control character vanish and the digits close up, so this is no
    // number parsing: -1.2,3a4 becomes 1234.
    EXPECT_EQ(SomenteDigitos(" -1.2,3a4\x02"), "1234");
    EXPECT_EQ(SomenteDigitos(QString::fromUtf8("١٢3")), "3"); // other scripts' digits are not digits here
}

TEST(GeraStringLeitura, assemblesFramesFromChunks)
{
    TBalanca b;
    b.CaracterInicioString = 2;
    const QString frame25 = "0123456789012345678901234";
    // With TamanhoBuffer left alone a frame is 25 characters, counted after the start character;
    // text before the start character is thrown away.
    EXPECT_EQ(b.geraStringLeitura("xx\x02" + frame25), frame25);
    EXPECT_EQ(b.StringSerial(), "");

    // Start character and 10 characters: wait, keeping them for the next call.
    EXPECT_EQ(b.geraStringLeitura("junk" + QString("\x02") + "0123456789"), "");
    EXPECT_EQ(b.geraStringLeitura(""), "");
    EXPECT_EQ(b.StringSerial(),
        "junk\x02"
        "0123456789"); // shorter than a frame: not even searched
    // Ten characters are waiting, so the first 15 of this chunk complete the frame and ZZ stays
    // for the next one.
    EXPECT_EQ(b.geraStringLeitura("012345678901234ZZ"),
        "012345678901234567890123"
        "4");
    EXPECT_EQ(b.StringSerial(), "ZZ");

    TBalanca shortFrames;
    shortFrames.CaracterInicioString = 'S';
    shortFrames.TamanhoBuffer = 4;
    EXPECT_EQ(shortFrames.geraStringLeitura("abc"), ""); // fewer than the frame size: not even searched
    EXPECT_EQ(shortFrames.StringSerial(), "abc");
    EXPECT_EQ(shortFrames.geraStringLeitura("S1234S5678"), "1234");
    // One call returns one frame even if two are buffered; an empty chunk is enough to fetch the
    // second.
    EXPECT_EQ(shortFrames.geraStringLeitura(""), "5678");
}

TEST(GeraStringLeitura, streamWithoutStartCharacterIsCutToItsLast200Characters)
{
    TBalanca b;
    b.CaracterInicioString = 2;
    QString all;
    for (int i = 0; i < 30; ++i) {
        // Thirty chunks of ten digits make 300 characters, so the cut takes effect from the 21st
        // chunk on; the zero-padded counter makes each chunk distinct.
        const QString chunk = QString("%1").arg(i, 10, 10, QChar('0'));
        all += chunk;
        EXPECT_EQ(b.geraStringLeitura(chunk), "");
        EXPECT_EQ(b.StringSerial(), all.right(200));
    }
}

namespace
{

// Expected state after the frame. peso and estavel may be left over from an earlier frame;
// processada tells whether this one counted as a reading.
struct Frame {
    QString text;
    double peso;
    bool estavel;
    bool processada;
};

// All frames of a scenario go through one object, so their order is part of the case.
struct Scenario {
    const char* name;
    std::function<void(TBalanca&)> setup;
    std::vector<Frame> frames;
};

void standardLayout(TBalanca& b)
{
    // "ST,GS,+0001234kg" style: stability text at 1, weight from 7 for 5 characters, 3 decimals.
    b.PosicaoCaracterEstabilizacao = 1;
    b.CaracterPesoEstavel = "S";
    // Positions count from 1: in the first scenario the field covers characters 7 to 11, and 01234
    // with three decimals is 1.234.
    b.PosicaoInicioPeso = 7;
    b.TamanhoPeso = 5;
    b.CasasDecimaisPeso = 3;
    b.UtilizaEstabilizacaoBalanca = 1;
}

void countingMode(TBalanca& b, int repeats)
{
    // standardLayout switches character stability on, so the 0 below has to come after this call.
    standardLayout(b);
    b.UtilizaEstabilizacaoBalanca = 0;
    b.QuantidadeVerificacoesPeso = static_cast<qint16>(repeats);
}

// Built once on first use and shared by both separator runs; the setup functions act on a fresh
// object, so no state passes between runs.
const std::vector<Scenario>& scenarios()
{
    static const std::vector<Scenario> all = {
        { "stable character and decimals", standardLayout,
            { { "S     01234\r\n", 1.234, true, true }, { "M     01235", 1.235, false, true } } },
        { "point sent by the indicator and comma give the same weight", standardLayout,
            { { "S     1.234", 1.234, true, true }, { "S     1,234", 1.234, true, true } } },
        { "invalid fields are no reading: the last weight stays but is not accepted again",
            [](TBalanca& b) {
                // Seven characters leave room for signs, inner blanks and several points, which
                // must be rejected as a whole instead of being read in part.
                standardLayout(b);
                b.TamanhoPeso = 7;
            },
            { { "S     0001234", 1.234, true, true }, { "S     -000012", 1.234, true, false },
                { "S     1.2.3.4", 1.234, true, false }, { "S     12 34  ", 1.234, true, false },
                { "S     ", 1.234, true, false }, { "S     12a4567", 1.234, true, false } } },
        { "the station's frames, invalid or cut short, give no reading",
            [](TBalanca& b) {
                // STX "S 012345" ETX reaches the parser as its text: stability at 1, weight at 3.
                standardLayout(b);
                b.PosicaoInicioPeso = 3;
                b.TamanhoPeso = 6;
            },
            { { "S 012345", 12.345, true, true }, { "S 0#@!xz", 12.345, true, false },
                { "S -00001", 12.345, true, false }, { "S", 12.345, true, false },
                { "", 12.345, true, false }, { "S 0123\x03", 12.345, true, false },
                { "U 007250", 7.25, false, true } } },
        { "leading blanks in the field",
            [](TBalanca& b) {
                standardLayout(b);
                b.CasasDecimaisPeso = 0;
            },
            { { "S       123", 123, true, true } } },
        { "stability character that differs is unstable even when the weight repeats", standardLayout,
            { { "M     01234", 1.234, false, true }, { "M     01234", 1.234, false, true } } },
        { "frame length: shorter keeps previous reading, longer is cut",
            [](TBalanca& b) {
                standardLayout(b);
                // The weight field ends at 18 + 5 - 1 = 22, the last character of the frame, so a
                // frame one character short loses a digit and is not processed, even when it shows
                // a different weight.
                b.TamanhoBuffer = 22;
                b.PosicaoInicioPeso = 18;
            },
            { { "S                01234", 1.234, true, true },
                { "S                0123", 1.234, true, false },
                { "M                05678XXXXXXXX", 5.678, false, true },
                { "S                0123", 5.678, false, false } } },
        { "counting mode with 2 repeats: stable on the third equal frame; a new weight resets",
            [](TBalanca& b) { countingMode(b, 2); },
            { { "M     01000", 1.0, false, true }, { "M     01000", 1.0, false, true },
                { "M     01000", 1.0, true, true }, { "M     02000", 2.0, false, true },
                { "M     02000", 2.0, false, true }, { "M     02000", 2.0, true, true } } },
        { "counting mode without required repeats never reports stable",
            [](TBalanca& b) { countingMode(b, 0); },
            { { "S     01000", 1.0, false, true }, { "S     01000", 1.0, false, true } } },
        { "first protocol makes every parsed weight stable",
            [](TBalanca& b) {
                // With 0 repeats counting alone never gives stable, so the true result can come
                // only from the protocol flag.
                countingMode(b, 0);
                b.UtilizaProtocoloPrt1 = true;
            },
            { { "M     01000", 1.0, true, true } } },
        { "bracketed protocol: accepted on the third equal reading, 'U' marks unstable",
            [](TBalanca& b) {
                // The weight stays 0 for two frames and is accepted with the third. A further 12.5
                // is already confirmed, so it counts at once, whatever its stability mark.
                b.ProtocoloCapturaPeso = 2;
                b.UtilizaEstabilizacaoBalanca = 1;
            },
            { { "[U  12.5]", 0, false, false }, { "[U  12.5]", 0, false, false },
                { "[U  12.5]", 12.5, false, true }, { "[12.5]\r\n", 12.5, true, true },
                { "[  12.5]", 12.5, false, true }, // a blank first is unstable as well
                { "[[12.5]", 12.5, false, false }, { "1.2.5", 12.5, false, false },
                { "[1U2.5]", 12.5, false, false }, { "[U12U]", 12.5, false, false },
                { "[12,5x]", 12.5, false, false } } },
        { "bracketed protocol: a new weight must be confirmed again",
            [](TBalanca& b) {
                // While 8.0 is being confirmed Peso keeps 7 and stays stable, but StringProcessada
                // is false, so a caller has to look at that flag before using the weight.
                b.ProtocoloCapturaPeso = 2;
                b.UtilizaEstabilizacaoBalanca = 1;
            },
            { { "[7.0]", 0, true, false }, { "[7.0]", 0, true, false }, { "[7.0]", 7, true, true },
                { "[8.0]", 7, true, false }, { "[8.0]", 7, true, false }, { "[8.0]", 8, true, true } } },
        { "sequence mode: a new sequence reports 0 stable, then the weight after the indicator",
            [](TBalanca& b) {
                // The indicator starts at 3 and its length includes the blank behind it: 17 and
                // the blank make 3, so the weight begins at 6. Going from 17 to 18 gives 0 once,
                // although the weight text is unchanged.
                b.FormaEnvioPeso = 1;
                b.PosicaoInicioIndicadorPesagem = 3;
                b.TamanhoPeso = 5;
                b.UtilizaEstabilizacaoBalanca = 1;
                b.CasasDecimaisPeso = 2;
            },
            { { "AB17 01250", 0, true, true }, { "AB17 01250", 12.5, true, true },
                { "AB17 01300", 13.0, true, true }, { "AB18 01300", 0, true, true },
                { "AB18 00900", 9.0, true, true } } },
    };
    return all;
}

} // namespace

class ProcessarString : public ::testing::TestWithParam<char>
{
protected:
    // The separator must be set before a frame is parsed and put back afterwards, because other
    // tests share the same Format.
    void SetUp() override { Format::instance().setDecimalSeparator(QChar(GetParam())); }
    void TearDown() override { Format::instance().setDecimalSeparator('.'); }
};

TEST_P(ProcessarString, scenarios)
{
    for (const Scenario& sc : scenarios()) {
        TBalanca b;
        sc.setup(b);
        int i = 0;
        for (const Frame& f : sc.frames) {
            b.processarString(QVariant(f.text));
            SCOPED_TRACE(
                testing::Message() << sc.name << ", frame " << i++ << " '" << f.text.toStdString() << "'");
            EXPECT_DOUBLE_EQ(b.Peso(), f.peso);
            EXPECT_EQ(b.PesoEstavel(), f.estavel);
            EXPECT_EQ(b.StringProcessada, f.processada);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Separators, ProcessarString, ::testing::Values('.', ','));

// A new box starts from nothing: neither the weight nor the stream of the box before reaches it.
TEST(ReiniciarPesagem, forgetsTheWeightTheCountersAndTheStream)
{
    TBalanca b;
    countingMode(b, 1);
    b.CaracterInicioString = 2;
    b.processarString(QVariant(QString("S     01234")));
    b.processarString(QVariant(QString("S     01234")));
    ASSERT_TRUE(b.PesoEstavel());
    // Leaves an unfinished frame in the stream buffer, which the reset has to empty too.
    ASSERT_EQ(b.geraStringLeitura("\x02S     012"), "");
    b.ReiniciarPesagem();
    EXPECT_EQ(b.Peso(), 0);
    EXPECT_FALSE(b.PesoEstavel());
    EXPECT_EQ(b.PesoAnterior(), 0);
    EXPECT_EQ(b.QuantidadeVezesPesoVerificado(), 0);
    EXPECT_EQ(b.StringSerial(), "");
    EXPECT_FALSE(b.StringProcessada);
    // Without a reset an invalid frame keeps the last weight; now there is none left to keep, so
    // Peso must stay 0.
    b.processarString(QVariant(QString("S     0#@!x")));
    EXPECT_FALSE(b.StringProcessada);
    EXPECT_EQ(b.Peso(), 0) << "an invalid frame after the reset is no weight at all";
    b.processarString(QVariant(QString("S     01234")));
    EXPECT_TRUE(b.StringProcessada);
    EXPECT_FALSE(b.PesoEstavel()) << "the count of repeats starts again";
}

TEST(ProcessarString, sequenceModeMovesTheWeightFieldBehindTheIndicator)
{
    TBalanca b;
    b.FormaEnvioPeso = 1;
    b.PosicaoInicioIndicadorPesagem = 2;
    b.processarString(QVariant(QString("x123 456")));
    // 123 and the blank make 4, and 2 + 4 = 6 is where 456 begins.
    EXPECT_EQ(b.TamanhoIndicadorPesagem, 4);
    EXPECT_EQ(b.PosicaoInicioPeso, 6);
}

// Random text over both services: nothing escapes and the stream buffer stays bounded.
TEST(TBalancaRandomInput, neverThrowsAndKeepsTheStreamBounded)
{
    // A fixed seed repeats the same sequence on each run with the same library, so a failure can
    // be reproduced.
    std::mt19937 rng(20261215);
    const QString alphabet = QString::fromUtf8("0123456789 .,-+[]USM\r\n\x02\x03"
                                               "eE\u00CD");
    auto randomText = [&](int maxLen) {
        QString s;
        const int n = std::uniform_int_distribution<int>(0, maxLen)(rng);
        for (int i = 0; i < n; ++i)
            s += alphabet[std::uniform_int_distribution<int>(0, alphabet.size() - 1)(rng)];
        return s;
    };
    // The ranges used below reach under zero and past the end of the text, so unusable positions
    // and sizes are tried too.
    auto small = [&](int lo, int hi) {
        return static_cast<qint16>(std::uniform_int_distribution<int>(lo, hi)(rng));
    };
    for (int round = 0; round < 300; ++round) {
        TBalanca b;
        b.PosicaoCaracterEstabilizacao = small(-2, 30);
        b.CaracterPesoEstavel = randomText(2);
        b.PosicaoInicioPeso = small(-2, 30);
        b.TamanhoPeso = small(-2, 12);
        b.CasasDecimaisPeso = small(-3, 6);
        b.UtilizaEstabilizacaoBalanca = small(0, 2);
        b.QuantidadeVerificacoesPeso = small(0, 4);
        b.UtilizaProtocoloPrt1 = small(0, 1);
        b.ProtocoloCapturaPeso = small(0, 2);
        b.FormaEnvioPeso = small(0, 1);
        b.PosicaoInicioIndicadorPesagem = small(-1, 20);
        b.TamanhoBuffer = small(0, 60);
        b.CaracterInicioString = std::uniform_int_distribution<int>(0, 1)(rng) ? 2 : 'S';
        // The object lives through 50 calls, so leftovers of earlier input meet new text.
        for (int call = 0; call < 50; ++call) {
            ASSERT_NO_THROW(b.processarString(QVariant(randomText(40))));
            QString frame;
            ASSERT_NO_THROW(frame = b.geraStringLeitura(randomText(90)));
            ASSERT_LE(b.StringSerial().size(), TBalanca::MaxStringSerial);
            // A frame is either empty or exactly TamanhoBuffer long, with 0 meaning 25.
            EXPECT_EQ(frame.size(), frame.isEmpty() ? 0 : (b.TamanhoBuffer ? b.TamanhoBuffer : 25));
            EXPECT_GE(b.Peso(), 0.0) << "negative weights are never accepted";
        }
    }
}
