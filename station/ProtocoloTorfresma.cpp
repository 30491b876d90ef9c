#include "station/ProtocoloTorfresma.h"

#include "data/ErrosEstacao.h"

#include <algorithm>

using platform::FrameCheck;

namespace protocolotorfresma
{

namespace
{
constexpr QByteArrayView kErro("ERRO");
// The longest reading: the code, the grams and "g".
constexpr qsizetype kMaxLeitura = kTamanhoCodigo + kMaxGramas + 1;

bool digito(char c)
{
    return c >= '0' && c <= '9';
}

// The marks of the box code (temperature, line type, pieces): anything visible but the end "g".
bool marca(char c)
{
    return c > 0x20 && c < 0x7F && c != 'g';
}

bool comecaFalha(QByteArrayView b)
{
    const qsizetype n = std::min(b.size(), kErro.size());
    return b.first(n) == kErro.first(n);
}

FrameCheck falhaControlador(QByteArrayView b)
{
    if (b.size() <= kErro.size())
        return { FrameCheck::Partial, 0 };
    // "ERRO" and a digit is a failure; an unknown one is still the whole of that message.
    return { b[4] >= '1' && b[4] <= '4' ? FrameCheck::Complete : FrameCheck::Invalid, 5 };
}

bool leituraValida(QByteArrayView b)
{
    if (b.size() < kTamanhoCodigo + 2 || b.size() > kMaxLeitura || b.back() != 'g')
        return false;
    for (qsizetype i = 0; i < kTamanhoCodigo; ++i)
        if (i < 19 ? !digito(b[i]) : !marca(b[i]))
            return false;
    int digitos = 0;
    int separadores = 0;
    for (char c : b.sliced(kTamanhoCodigo, b.size() - kTamanhoCodigo - 1)) {
        if (digito(c))
            ++digitos;
        else if ((c != '.' && c != ',') || ++separadores > 1)
            return false;
    }
    return digitos > 0;
}

// A reading ends at its first "g": what lies before it is that one message, good or not. A failure
// of the controller cuts a message short, and so does a message too long to be a reading.
FrameCheck leitura(QByteArrayView b)
{
    for (qsizetype i = 0; i < b.size(); ++i) {
        if (b[i] == 'g')
            return { leituraValida(b.first(i + 1)) ? FrameCheck::Complete : FrameCheck::Invalid, i + 1 };
        if (i > 0 && b[i] == 'E' && comecaFalha(b.sliced(i)))
            return { b.size() - i < kErro.size() ? FrameCheck::Partial : FrameCheck::Invalid, i };
        if (i >= kMaxLeitura)
            return { FrameCheck::Invalid, i };
    }
    return { FrameCheck::Partial, 0 };
}
} // namespace

FrameCheck layout(QByteArrayView bytes)
{
    if (comecaFalha(bytes))
        return falhaControlador(bytes);
    // Only a digit begins a reading; any other byte is garbage on its own.
    if (!digito(bytes.front()))
        return { FrameCheck::Invalid, 1 };
    return leitura(bytes);
}

QString erro(const QString& mensagem)
{
    using namespace errosestacao;
    static const struct {
        const char* marca;
        const QString* erro;
    } erros[] = {
        { "ERRO1", &ERROR_0024 },
        { "ERRO2", &ERROR_0025 },
        { "ERRO3", &ERROR_0026 },
        { "ERRO4", &ERROR_0027 },
    };
    for (const auto& e : erros)
        if (mensagem.contains(QLatin1String(e.marca)))
            return *e.erro;
    return {};
}

QString resposta(const QString& erro)
{
    return erro.isEmpty() ? QStringLiteral("200: Transação OK") : QStringLiteral("400: ") + erro;
}

} // namespace protocolotorfresma
