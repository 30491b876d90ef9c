// The day's JSON writer: what it writes reads back as the values written, whatever the texts hold.
#include "painel/EscritorJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

// A parse failure is recorded with the offending text and the document is still returned; it is
// then null, its object is empty, and the caller's own checks fail as well instead of the test
// stopping here.
QJsonDocument lido(const QByteArray& texto)
{
    QJsonParseError erro;
    const QJsonDocument doc = QJsonDocument::fromJson(texto, &erro);
    EXPECT_EQ(erro.error, QJsonParseError::NoError) << texto.toStdString();
    return doc;
}

TEST(EscritorJsonTest, TextsReadBackAsWritten)
{
    // The cases cover a null string, the quote and backslash, the short escapes, control
    // characters with no short escape (0 and 0x1f), markup, and text outside ASCII up to a
    // surrogate pair.
    const QString textos[] = {
        QString(),
        QStringLiteral("PICANHA"),
        QStringLiteral("aspas \" e barra \\ e /"),
        QStringLiteral("linhas\nnovas\r\te\b\f"),
        QString(QChar(0)) + QChar(0x1f) + QChar(0x7f),
        QStringLiteral("</script><script>alert(1)</script>"),
        QStringLiteral("Não leitura de pré-etiqueta — \u2028 \U0001F969"),
    };
    for (const QString& texto : textos) {
        painel::EscritorJson j;
        j.abrirObjeto();
        j.campo(texto, texto); // keys from the database (codes) go through the same escaping
        j.fecharObjeto();
        const QJsonObject obj = lido(j.texto()).object();
        // The lookup uses the text as key, so it succeeds when the key was unescaped to exactly
        // the same characters, the zero character included.
        EXPECT_EQ(obj.value(texto).toString(), texto) << j.texto().toStdString();
        EXPECT_EQ(obj.size(), 1);
    }
}

TEST(EscritorJsonTest, NumbersNestingAndNulls)
{
    painel::EscritorJson j;
    j.abrirObjeto();
    j.chave("numeros"_L1);
    j.abrirLista();
    // 0.1 + 0.2 is 0.30000000000000004, which comes back equal only if the writer gives 17
    // significant digits.
    for (const double v : { 0.0, -0.0, 30.0, 9.02, 0.1 + 0.2, -1.5e-7, 1e300, 123456789012.345 })
        j.valor(v);
    j.valor(std::nan(""));
    // 2^53 + 1 has no exact double, so passing it through one would read back as 9007199254740992.
    j.valor(qint64(9007199254740993LL));
    j.fecharLista();
    j.chave("vazios"_L1);
    j.abrirObjeto();
    j.chave("lista"_L1);
    j.abrirLista();
    j.fecharLista();
    j.chave("objeto"_L1);
    j.abrirObjeto();
    j.fecharObjeto();
    j.campo("hora"_L1, QDateTime());
    j.campo("quando"_L1, QDateTime(QDate(2026, 3, 10), QTime(8, 5, 9)));
    j.campo("sim"_L1, true);
    j.fecharObjeto();
    j.fecharObjeto();

    const QJsonObject raiz = lido(j.texto()).object();
    const QJsonArray numeros = raiz["numeros"_L1].toArray();
    ASSERT_EQ(numeros.size(), 10);
    const double esperados[] = { 0.0, -0.0, 30.0, 9.02, 0.1 + 0.2, -1.5e-7, 1e300, 123456789012.345 };
    // -0.0 compares equal to 0.0, so the sign is settled by the check of the raw text below.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(numeros[i].toDouble(), esperados[i]) << i;
    EXPECT_TRUE(numeros[8].isNull()) << "not a number";
    EXPECT_EQ(numeros[9].toInteger(), 9007199254740993LL);
    EXPECT_TRUE(j.texto().contains("[0,0,30,9.02,")) << "integral values without a fraction";
    const QJsonObject vazios = raiz["vazios"_L1].toObject();
    EXPECT_TRUE(vazios["lista"_L1].toArray().isEmpty());
    EXPECT_TRUE(vazios["objeto"_L1].toObject().isEmpty());
    // A missing key would give an undefined value, for which isNull() is false: the invalid time
    // has to be written as an explicit null.
    EXPECT_TRUE(vazios["hora"_L1].isNull());
    EXPECT_EQ(vazios["quando"_L1].toString(), QStringLiteral("2026-03-10T08:05:09"));
    EXPECT_TRUE(vazios["sim"_L1].toBool());
}

} // namespace
