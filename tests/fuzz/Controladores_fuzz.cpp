// Seeded random, cut, oversized and mixed input against the controllers' framing and the decoders
// of their messages: nothing escapes, nothing is invented, what is held stays bounded, and a stream
// of good messages comes out as exactly those messages however it is cut.
#include "platform/MessageFramer.h"
#include "platform/Text.h"
#include "station/ProtocoloAplipack.h"
#include "station/ProtocoloTorfresma.h"
#include "tests/fuzz/Fuzz.h"

#include <QList>

namespace
{
using platform::FramedMessage;
using platform::MessageFramer;

// Draws n decimal digits; leading zeros are as likely as any other digit, so fields keep their
// fixed width.
QByteArray digitos(std::mt19937& rng, int n)
{
    QByteArray d;
    for (int i = 0; i < n; ++i)
        d += char('0' + rng() % 10);
    return d;
}

// One good message: in one case of five "ERRO" with a digit from 1 to 4, otherwise 19 digits,
// "R1", three digits, "%", the grams and "g".
QByteArray leituraTorfresma(std::mt19937& rng)
{
    if (rng() % 5 == 0)
        return "ERRO" + QByteArray::number(1 + rng() % 4);
    // One to six digits, and in a third of the cases a comma or point with one to three more, such
    // as "1250,5": the message length varies, so the framer cannot rely on a fixed one.
    QByteArray gramas = digitos(rng, 1 + int(rng() % 6));
    if (rng() % 3 == 0)
        gramas += (rng() % 2 ? ',' : '.') + digitos(rng, 1 + int(rng() % 3));
    return digitos(rng, 19) + "R1" + digitos(rng, 3) + "%" + gramas + "g";
}

QByteArray caixaAplipack(std::mt19937& rng)
{
    if (rng() % 5 == 0)
        return "01NO LEIDO";
    return "01" + digitos(rng, 7) + ";" + digitos(rng, 9) + ";" + digitos(rng, 2) + "." + digitos(rng, 2);
}

// Pairs a framing rule with the generator of messages it must accept, so that each test runs the
// same checks over both protocols.
struct Protocolo {
    platform::FrameLayout layout;
    QByteArray (*mensagem)(std::mt19937&);
};

const Protocolo kProtocolos[] = {
    { protocolotorfresma::layout, leituraTorfresma },
    { protocoloaplipack::layout, caixaAplipack },
};

// Feeds the stream in random pieces of 1 to 40 bytes and returns what the framer gave, in order.
std::vector<FramedMessage> enquadrar(
    const platform::FrameLayout& layout, const QByteArray& tudo, std::mt19937& rng)
{
    MessageFramer framer(layout, 128);
    std::vector<FramedMessage> saida;
    for (qsizetype i = 0; i < tudo.size();) {
        const qsizetype n = 1 + qsizetype(rng() % 40);
        // The last piece is clipped to what is left while i still advances by n: with 50 bytes and
        // draws of 40 and 25, the second slice holds 10 and i ends at 65, past the end.
        framer.feed(QByteArrayView(tudo).sliced(i, std::min(n, tudo.size() - i)), saida);
        i += n;
    }
    // Without the flush, bytes still held when the stream ends would be missing from the result.
    if (auto resto = framer.flush())
        saida.push_back(*resto);
    return saida;
}

TEST(ControladoresAleatorios, goodMessagesComeOutExactlyHoweverTheStreamIsCut)
{
    fuzz::repetir([](std::mt19937& rng) {
        for (const Protocolo& p : kProtocolos) {
            QList<QByteArray> enviadas;
            QByteArray tudo;
            for (int i = int(rng() % 8); i > 0; --i) {
                enviadas << p.mensagem(rng);
                // The line end is optional, so messages also touch each other. The framer has to
                // split them without it, and must not leave it in the bytes compared below.
                tudo += enviadas.back() + (rng() % 2 ? QByteArray("\r\n") : QByteArray());
            }
            const auto saida = enquadrar(p.layout, tudo, rng);
            // Checked before the loop, which indexes saida by the positions of enviadas.
            ASSERT_EQ(qsizetype(saida.size()), enviadas.size()) << tudo.toStdString();
            for (qsizetype i = 0; i < enviadas.size(); ++i) {
                ASSERT_TRUE(saida[size_t(i)].valid);
                ASSERT_EQ(saida[size_t(i)].bytes, enviadas[i]);
            }
        }
    });
}

TEST(ControladoresAleatorios, anyStreamGivesMessagesTheLayoutAcceptsAndInventsNothing)
{
    fuzz::repetir([](std::mt19937& rng) {
        for (const Protocolo& p : kProtocolos) {
            QByteArray tudo;
            for (int i = int(rng() % 10); i > 0; --i) {
                QByteArray m
                    = rng() % 2 ? p.mensagem(rng) : QByteArray::fromStdString(fuzz::bytesAleatorios(rng, 60));
                // The remainder is at most size - 1, so a cut loses at least one byte and may
                // leave none; the test for empty avoids a modulo by zero.
                if (rng() % 3 == 0 && !m.isEmpty())
                    m.truncate(qsizetype(rng() % quint32(m.size()))); // cut
                tudo += m;
            }
            qsizetype total = 0;
            for (const FramedMessage& m : enquadrar(p.layout, tudo, rng)) {
                ASSERT_FALSE(m.bytes.isEmpty());
                total += m.bytes.size();
                if (m.valid) {
                    // A valid message is put to the layout again by itself: it must be complete
                    // and use its whole length, with no stray bytes behind it.
                    const platform::FrameCheck c = p.layout(m.bytes);
                    ASSERT_EQ(c.kind, platform::FrameCheck::Complete) << m.bytes.toStdString();
                    ASSERT_EQ(c.length, m.bytes.size());
                } else {
                    ASSERT_LE(m.bytes.size(), 256) << "garbage comes out in bounded pieces";
                }
                for (QChar c : platform::Printable(m.bytes))
                    ASSERT_GE(c.unicode(), 0x20) << "what is logged and stored is printable";
            }
            // The framer may drop bytes but not add or repeat them.
            ASSERT_LE(total, tudo.size());
        }
    });
}

TEST(ControladoresAleatorios, theDecodersTakeAnyMessageApart)
{
    fuzz::repetir([](std::mt19937& rng) {
        const QString texto = QString::fromLatin1(
            rng() % 2 ? caixaAplipack(rng) : QByteArray::fromStdString(fuzz::bytesAleatorios(rng, 40)));
        const protocoloaplipack::Caixa c = protocoloaplipack::decodificar(texto);
        if (c.erro.isEmpty()) {
            const QString leitura = protocoloaplipack::leitura(c, QStringLiteral("1000200001"));
            ASSERT_TRUE(leitura.endsWith(QLatin1Char('g')));
            // The code handed in has ten digits and must stand at positions 9 to 18 of the rebuilt
            // reading.
            ASSERT_EQ(leitura.mid(9, 10), QStringLiteral("1000200001"));
            ASSERT_FALSE(c.gramas.isEmpty());
        }
        (void)protocolotorfresma::erro(texto);
        (void)protocolotorfresma::resposta(texto);
    });
}

} // namespace
