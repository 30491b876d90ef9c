// The controllers' byte streams cut into messages: however TCP splits or merges the writes, the
// messages come out exactly as sent and in order; what cannot be a message comes out once, as one
// invalid message, and the stream goes on with the next message.
#include "data/ErrosEstacao.h"
#include "tests/station/PadroesEscrita.h"
#include "tests/support/ImpressaoQString.h"

#include <QList>
#include <gtest/gtest.h>

namespace
{
using platform::FramedMessage;
using platform::MessageFramer;

using namespace padroes;

const Protocolo kProtocolos[] = { kTorfresma, kAplipack };

// What came out: the text of each message, invalid ones as "!" + text.
QStringList enquadrar(const platform::FrameLayout& layout, const QList<QByteArray>& escritas)
{
    MessageFramer framer(layout);
    std::vector<FramedMessage> saida;
    for (const QByteArray& e : escritas)
        framer.feed(e, saida);
    if (auto resto = framer.flush())
        saida.push_back(*resto);
    QStringList textos;
    for (const FramedMessage& m : saida)
        textos << (m.valid ? QString() : QStringLiteral("!")) + QString::fromLatin1(m.bytes);
    return textos;
}

QStringList textos(const QList<QByteArray>& mensagens)
{
    QStringList t;
    for (const QByteArray& m : mensagens)
        t << QString::fromLatin1(m);
    return t;
}

TEST(EnquadramentoControlador, everyWritePatternGivesTheMessagesSentInOrder)
{
    for (const Protocolo& p : kProtocolos)
        for (const Padrao& padrao : kPadroes) {
            SCOPED_TRACE(std::string(p.nome) + ", " + padrao.nome);
            EXPECT_EQ(enquadrar(p.layout, padrao.escritas(p.mensagens)), textos(p.mensagens));
        }
}

TEST(EnquadramentoControlador, garbageBetweenMessagesIsOneInvalidMessageInItsPlace)
{
    for (const Protocolo& p : kProtocolos)
        for (const QByteArray& lixo : kLixos) {
            SCOPED_TRACE(std::string(p.nome) + ", " + lixo.toStdString());
            const QByteArray primeira = p.mensagens[0];
            const QByteArray segunda = p.mensagens[2];
            QStringList esperado = textos({ primeira });
            esperado << QStringLiteral("!") + QString::fromLatin1(lixo) << QString::fromLatin1(segunda);
            // Whole, and byte by byte: the same.
            EXPECT_EQ(enquadrar(p.layout, { primeira + lixo + segunda }), esperado);
            EXPECT_EQ(enquadrar(p.layout, emPedacos(primeira + lixo + segunda, 1)), esperado);
        }
}

// What cannot be a reading: one invalid message each, never a guessed box.
TEST(EnquadramentoControlador, whatCannotBeAReadingIsOneInvalidMessage)
{
    struct Caso {
        const char* nome;
        platform::FrameLayout layout;
        QByteArray recebido;
        QStringList esperado;
    };
    const Caso casos[] = {
        { "Torfresma cut short, then quiet", protocolotorfresma::layout, kLeitura1.left(20),
            { "!" + kLeitura1.left(20) } },
        { "Torfresma without its end", protocolotorfresma::layout,
            kLeitura1.left(25) + QByteArray(20, '5') + "g" + kLeitura2,
            { "!" + kLeitura1.left(25) + QByteArray(20, '5') + "g", kLeitura2 } },
        { "Torfresma unknown controller failure", protocolotorfresma::layout, "ERRO9" + kLeitura1,
            { "!ERRO9", kLeitura1 } },
        { "Torfresma reading cut by a controller failure", protocolotorfresma::layout,
            kLeitura1.left(10) + "ERRO4" + kLeitura2, { "!" + kLeitura1.left(10), "ERRO4", kLeitura2 } },
        { "Torfresma control byte in a reading", protocolotorfresma::layout,
            kLeitura1.left(20) + "\x01" + kLeitura1.mid(21) + kLeitura2,
            { "!" + kLeitura1.left(20) + "\x01" + kLeitura1.mid(21), kLeitura2 } },
        { "Aplipack digits before a message", protocoloaplipack::layout, "1234" + kCaixa2,
            { "!1234", kCaixa2 } },
        { "Aplipack message cut by the next", protocoloaplipack::layout, kCaixa1.left(15) + kCaixa2,
            { "!" + kCaixa1.left(15), kCaixa2 } },
        { "Aplipack cut short, then quiet", protocoloaplipack::layout, "012000005;000101005",
            { "!012000005;000101005" } },
        { "Aplipack letter in the weight", protocoloaplipack::layout, "012000001;000101005;1x.34" + kCaixa2,
            { "!012000001;000101005;1x.34", kCaixa2 } },
        { "Aplipack two points in the weight", protocoloaplipack::layout, "012000001;000101005;1.3.4",
            { "!012000001;000101005;1.3.4" } },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(enquadrar(c.layout, { c.recebido }), c.esperado);
    }
}

// Where a reading ends is all the framing decides: a reading whose code or weight is not a number
// is still that one message, and the box's rules reject it with their own error (a weight that is
// not a number is ERROR_0002, a code ERROR_0001), not as a broken message.
TEST(EnquadramentoControlador, torfresmaReadingWithBadFieldsIsStillOneMessage)
{
    const QByteArray lidas[] = {
        kLeitura1.left(27) + "x5g", // letter in the weight
        kLeitura1.left(25) + "g", // no grams
        "00000010X1000300001" "11005X" "12500g", // letter in the product code
        "1234" + kLeitura2.left(28) + "g", // digits run into the code: the code is what the box rules read
        "5g",
    };
    for (const QByteArray& lida : lidas) {
        SCOPED_TRACE(lida.toStdString());
        EXPECT_EQ(enquadrar(protocolotorfresma::layout, { lida + "ERRO2" + kLeitura2 }),
            textos({ lida, "ERRO2", kLeitura2 }));
    }
}

TEST(EnquadramentoControlador, endlessGarbageComesOutInBoundedPieces)
{
    MessageFramer framer(protocolotorfresma::layout, 64);
    std::vector<FramedMessage> saida;
    for (int i = 0; i < 1000; ++i)
        framer.feed("zz", saida);
    framer.feed(kLeitura1, saida);
    ASSERT_FALSE(saida.empty());
    for (size_t i = 0; i + 1 < saida.size(); ++i) {
        EXPECT_FALSE(saida[i].valid);
        EXPECT_LE(saida[i].bytes.size(), 64);
    }
    EXPECT_EQ(saida.back().bytes, kLeitura1);
    EXPECT_FALSE(framer.holding());
}

TEST(EnquadramentoControlador, theControllersMessagesDecode)
{
    EXPECT_EQ(protocolotorfresma::erro("ERRO3"), errosestacao::ERROR_0026);
    EXPECT_TRUE(protocolotorfresma::erro(QString::fromLatin1(kLeitura1)).isEmpty());
    EXPECT_EQ(protocolotorfresma::resposta({}), QStringLiteral("200: Transação OK"));
    EXPECT_EQ(protocolotorfresma::resposta("ERROR_0004: x"), QStringLiteral("400: ERROR_0004: x"));

    struct Caso {
        const char* mensagem;
        QString erro;
        QString leitura; // for the pre-label 1000200001
    };
    using namespace errosestacao;
    const Caso casos[] = {
        { "012000001;000101005;12.34", {}, "0000001011000200001R1005%12340g" },
        { "01ABC0001;000101012; 9,80", {}, "0000001011000200001R1012%9800g" },
        { "01NO LEIDO", ERROR_0023, {} },
        { "010000000;000101005;12.34", ERROR_0001, {} },
        { "012000001;00A101005;12.34", ERROR_0001, {} },
        { "012000001;000101005;00.00", ERROR_0002, {} },
        { "012000001;000101005", ERROR_0002, {} },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.mensagem);
        const protocoloaplipack::Caixa caixa
            = protocoloaplipack::decodificar(QString::fromLatin1(c.mensagem));
        EXPECT_EQ(caixa.erro, c.erro);
        if (c.erro.isEmpty()) {
            EXPECT_EQ(protocoloaplipack::leitura(caixa, "1000200001"), c.leitura);
        }
    }
}

} // namespace
