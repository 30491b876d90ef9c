// Seeded random, truncated, oversized input against the scale parser, as the station sets it up:
// nothing escapes, the stream buffer stays bounded, and a frame is a reading only when its weight
// field is a weight.
#include "devices/U_RotinaBalanca.h"
#include "tests/fuzz/Fuzz.h"

namespace
{

QString texto(std::mt19937& rng, int maximo)
{
    static const QString alfabeto = QString::fromUtf8("0123456789 .,-+SUM#@!xz\r\n\x02\x03\u00CD");
    QString s;
    for (int n = int(rng() % unsigned(maximo + 1)); n > 0; --n)
        s += alfabeto[int(rng() % unsigned(alfabeto.size()))];
    return s;
}

// STX "S 012345" ETX as the station's scale sends it, then cut, changed or lengthened.
QString quadro(std::mt19937& rng)
{
    QString q = QStringLiteral("S %1").arg(rng() % 1000000, 6, 10, QLatin1Char('0'));
    switch (rng() % 4) {
    case 0:
        q.truncate(int(rng() % unsigned(q.size())));
        break;
    case 1:
        q[int(rng() % unsigned(q.size()))] = texto(rng, 1 + int(rng() % 1)).append(QLatin1Char('-')).at(0);
        break;
    case 2:
        q += texto(rng, 300);
        break;
    default:
        q = texto(rng, 40);
    }
    return q;
}

// The weight field (at 3, 6 characters) of the frame as the parser cuts it: digits, separators and
// blanks only, at least one digit. No sign, no letter.
bool campoDePeso(QString q, int tamanhoBuffer)
{
    if (tamanhoBuffer > 0)
        q.truncate(tamanhoBuffer);
    q.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    bool digito = false;
    for (QChar c : q.mid(2, 6)) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digito = true;
        else if (c != QLatin1Char(',') && c != QLatin1Char('.') && c != QLatin1Char(' '))
            return false;
    }
    return digito;
}

TEST(BalancaAleatoria, aFrameIsAReadingOnlyWhenItsFieldIsAWeight)
{
    fuzz::repetir([](std::mt19937& rng) {
        TBalanca b;
        b.PosicaoCaracterEstabilizacao = 1;
        b.CaracterPesoEstavel = QStringLiteral("S");
        b.PosicaoInicioPeso = 3;
        b.TamanhoPeso = 6;
        b.CasasDecimaisPeso = 3;
        b.UtilizaEstabilizacaoBalanca = 1;
        b.CaracterInicioString = 2;
        b.TamanhoBuffer = rng() % 2 ? 8 : 0;
        for (int i = 0; i < 20; ++i) {
            const QString q = quadro(rng);
            b.processarString(QVariant(q));
            if (b.StringProcessada) {
                ASSERT_TRUE(campoDePeso(q, b.TamanhoBuffer)) << q.toStdString();
                ASSERT_GE(b.Peso(), 0);
            }
            (void)b.geraStringLeitura(QChar(2) + q);
            ASSERT_LE(b.StringSerial().size(), TBalanca::MaxStringSerial);
        }
        b.ReiniciarPesagem();
        ASSERT_EQ(b.Peso(), 0);
        ASSERT_TRUE(b.StringSerial().isEmpty());
    });
}

} // namespace
