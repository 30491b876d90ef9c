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
// Where a message that never ends is cut: a few readings long, well within the framer's garbage bound.
constexpr qsizetype kMaxMensagem = 3 * kMaxLeitura;

bool digito(char c)
{
    return c >= '0' && c <= '9';
}

bool visivel(char c)
{
    return c >= 0x20 && c < 0x7F;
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

// Only where the message ends is decided here: what its fields hold (a code or a weight that is not
// a number) is the box's own rejection, with its own error.
bool leituraValida(QByteArrayView b)
{
    return b.size() <= kMaxLeitura && std::all_of(b.begin(), b.end(), visivel);
}

// A reading ends at its first "g": what lies before it is that one message, good or not, also when
// it is too long to be a reading (its tail is no reading of its own). A failure of the controller
// cuts a message short; a message without its "g" is cut at kMaxMensagem.
FrameCheck leitura(QByteArrayView b)
{
    for (qsizetype i = 0; i < b.size(); ++i) {
        if (b[i] == 'g')
            return { leituraValida(b.first(i + 1)) ? FrameCheck::Complete : FrameCheck::Invalid, i + 1 };
        if (i > 0 && b[i] == 'E' && comecaFalha(b.sliced(i)))
            return { b.size() - i < kErro.size() ? FrameCheck::Partial : FrameCheck::Invalid, i };
        if (i >= kMaxMensagem)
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
