/*
 * Recognises, decodes and rewrites the controller's messages. layout works on raw bytes and tells
 * whether a message is complete, still partial or invalid; decodificar cuts a whole message at
 * fixed offsets into a Caixa, or sets its erro; leitura builds the reader-style text from a Caixa
 * without one. The offsets used for framing and for cutting must stay the same.
 */
#include "station/ProtocoloAplipack.h"

#include "platform/Format.h"
#include "platform/Text.h"
#include "data/ErrosEstacao.h"

#include <QLocale>
#include <algorithm>

using platform::FrameCheck;

namespace protocoloaplipack
{

namespace
{
constexpr QByteArrayView kNaoLido("NO LEIDO");
// Counted from 0, as are the indexes in posicaoValida and decodificar.
constexpr int kInicioPeso = 20;

bool digito(char c)
{
    return c >= '0' && c <= '9';
}

bool marca(char c)
{
    return c > 0x20 && c < 0x7F;
}

bool alfanumerico(char c)
{
    return digito(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool caracterPeso(char c)
{
    return digito(c) || c == '.' || c == ',' || c == ' ';
}

// Kilograms: blanks only before the number, at least one digit, at most one decimal point.
bool campoPeso(QByteArrayView campo)
{
    // Turns true at the first character that is not a blank: "  7.5" passes, "7.5  " fails at the
    // blank after the 5.
    bool numero = false;
    int digitos = 0;
    int separadores = 0;
    for (char c : campo) {
        if (c == ' ') {
            if (numero)
                return false;
            continue;
        }
        numero = true;
        if (digito(c))
            ++digitos;
        else if (++separadores > 1)
            return false;
    }
    return digitos > 0;
}

bool posicaoValida(qsizetype i, char c)
{
    if (i < 2)
        return marca(c);
    // The fields' separators: a shifted message never lines up with them.
    if (i == 9 || i == 19)
        return marca(c) && !alfanumerico(c);
    if (i < 9)
        return alfanumerico(c);
    if (i < kInicioPeso)
        return digito(c);
    return caracterPeso(c);
}

FrameCheck caixa(QByteArrayView b)
{
    // Checks whatever has arrived so far, so a wrong byte is refused without waiting for all 25.
    for (qsizetype i = 0; i < b.size() && i < kTamanhoMensagem; ++i)
        if (!posicaoValida(i, b[i]))
            return {};
    if (b.size() < kTamanhoMensagem)
        return { FrameCheck::Partial, 0 };
    return campoPeso(b.sliced(kInicioPeso, kTamanhoMensagem - kInicioPeso))
        ? FrameCheck { FrameCheck::Complete, kTamanhoMensagem }
        : FrameCheck {};
}

FrameCheck naoLido(QByteArrayView b)
{
    const qsizetype tamanho = 2 + kNaoLido.size();
    for (qsizetype i = 0; i < b.size() && i < tamanho; ++i)
        if (i < 2 ? !marca(b[i]) : b[i] != kNaoLido[i - 2])
            return {};
    return b.size() < tamanho ? FrameCheck { FrameCheck::Partial, 0 }
                              : FrameCheck { FrameCheck::Complete, tamanho };
}

bool soZeros(const QString& s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c == QLatin1Char('0'); });
}

bool soDigitos(const QString& s)
{
    // Also true for empty text, hence the separate isEmpty test in decodificar.
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}

// Kilograms with one "." or "," as the decimal point, whatever the station's own separator, as
// grams; empty when the field is not a number.
QString gramas(const QString& campo)
{
    // "12,50" becomes "12.50" and comes out as 12500 grams.
    QString texto = platform::Trim(campo).replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = texto.count(QLatin1Char('.')) <= 1;
    const double kg = ok ? QLocale::c().toDouble(texto, &ok) : 0;
    return ok ? platform::Format::instance().floatToStr(kg * 1000) : QString();
}
} // namespace

FrameCheck layout(QByteArrayView bytes)
{
    const FrameCheck c = caixa(bytes);
    // An unread box can first look like a normal one: "##NO" is partial here, then the blank at
    // index 4 is no id character, caixa gives Invalid and naoLido decides.
    if (c.kind != FrameCheck::Invalid)
        return c;
    return naoLido(bytes);
}

Caixa decodificar(const QString& mensagem)
{
    Caixa c;
    if (mensagem.contains(QLatin1String("NO LEIDO"))) {
        c.erro = errosestacao::ERROR_0023;
        return c;
    }
    c.idAlfa = mensagem.mid(2, 7);
    c.produto = mensagem.mid(10, 6);
    c.marcas = mensagem.mid(16, 3);
    c.gramas = gramas(mensagem.mid(kInicioPeso, 5));
    // An unusable id or product is reported ahead of a bad weight.
    if (c.idAlfa.isEmpty() || soZeros(c.idAlfa) || c.produto.isEmpty() || !soDigitos(c.produto))
        c.erro = errosestacao::ERROR_0001;
    else if (c.gramas.isEmpty() || soZeros(c.gramas))
        c.erro = errosestacao::ERROR_0002;
    return c;
}

QString leitura(const Caixa& caixa, const QString& idPreEtiqueta)
{
    // The code part is 9 + 10 + 2 + 3 + 1 = 25 characters, then the grams: product 001234,
    // pre-label 77, marcas 105 and 7500 grams give 0000012340000000077R1105%7500g. An id longer
    // than ten characters is not cut and would shift what follows.
    return CompletaZeros(QString::number(caixa.produto.toLongLong()), 9) + CompletaZeros(idPreEtiqueta, 10)
        + QStringLiteral("R1") + caixa.marcas + QLatin1Char('%') + caixa.gramas + QLatin1Char('g');
}

} // namespace protocoloaplipack

QString CompletaZeros(const QString& texto, int tamanho)
{
    return texto.size() >= tamanho ? texto : QString(tamanho - texto.size(), QLatin1Char('0')) + texto;
}
