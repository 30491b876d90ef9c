/*
 * Cuts frames out of a character stream and turns them into a weight with a stability flag.
 * geraStringLeitura buffers incoming text and returns at most one frame per call; processarString
 * takes a frame, picks the parser by FormaEnvioPeso and ProtocoloCapturaPeso, and updates weight,
 * flag and repeat counters. Those remembered values tie each frame to the one before, so frames
 * must come in arrival order, and ReiniciarPesagem cuts the tie.
 */
#include "devices/U_RotinaBalanca.h"

#include "platform/Format.h"

#include <cmath>
#include <optional>

// Compares with '0' to '9' directly because QChar::isDigit would also accept the digits of other
// scripts.
QString SomenteDigitos(const QString& texto)
{
    QString digitos;
    digitos.reserve(texto.size());
    for (QChar c : texto)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digitos += c;
    return digitos;
}

namespace
{

// Characters from the 1-based position p for n characters; fewer when the text ends earlier, none
// when p lies beyond the end; a position below 1 counts as 1.
QString copiar(const QString& s, qsizetype p, qsizetype n)
{
    if (p < 1)
        p = 1;
    // The test on n is needed because mid() takes a negative length as "up to the end".
    if (n <= 0 || p > s.size())
        return {};
    return s.mid(p - 1, n);
}

// Positions in the settings count on the text without line breaks, so this has to run before any
// field is cut.
QString semQuebras(QString s)
{
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    return s;
}

void removerPrimeiro(QString& s, QChar c)
{
    const qsizetype i = s.indexOf(c);
    if (i >= 0)
        s.remove(i, 1);
}

// A field is valid when, apart from one comma, up to two points and blanks, it holds digits only;
// a sign, a letter or a third separator makes it invalid, so negative weights are never accepted.
std::optional<double> numeroDoCampo(QString campo)
{
    // Separators are dropped, not interpreted: "012.50" becomes "01250", and extrairPeso puts the
    // decimals back by dividing. A second point survives in campo and goes on to the conversion.
    removerPrimeiro(campo, QLatin1Char(','));
    removerPrimeiro(campo, QLatin1Char('.'));
    QString conferencia = campo;
    removerPrimeiro(conferencia, QLatin1Char('.'));
    conferencia.remove(QLatin1Char(' '));
    if (SomenteDigitos(campo) != conferencia)
        return std::nullopt;
    return platform::Format::instance().tryStrToFloat(campo);
}

} // namespace

// Example with TamanhoBuffer 3 and start character 'S': "12S4" leaves "S4" in the buffer and
// returns nothing; a following "56" makes "S456" and returns "456", without the start character.
// Further frames already buffered wait for later calls.
QString TBalanca::geraStringLeitura(const QString& str)
{
    QString quadro;
    try {
        const qsizetype n = TamanhoBuffer == 0 ? 25 : TamanhoBuffer;
        FStringSerial += str;
        // A negative TamanhoBuffer fails the second test, so no frame is cut and the buffer is
        // just kept within its limit.
        if (FStringSerial.size() >= n && n > 0) {
            qsizetype i = -1;
            for (qsizetype k = 0; k < FStringSerial.size(); ++k)
                if (FStringSerial[k].unicode() == CaracterInicioString) {
                    i = k;
                    break;
                }
            if (i >= 0) {
                if (FStringSerial.size() - i - 1 < n) {
                    FStringSerial.remove(0, i); // the start character stays for the next call
                } else {
                    quadro = FStringSerial.mid(i + 1, n);
                    FStringSerial.remove(0, i + 1 + n);
                }
            }
        }
        // Also when the frame is not complete yet: a scale that sends continuously without a frame
        // the parser recognises must not grow the buffer without bound.
        if (FStringSerial.size() > MaxStringSerial)
            FStringSerial.remove(0, FStringSerial.size() - MaxStringSerial);
    } catch (...) {
        FStringSerial.clear();
        quadro.clear();
    }
    return quadro;
}

QString TBalanca::extrairCaracterEstabilizacao(const QString& s) const
{
    return copiar(semQuebras(s), PosicaoCaracterEstabilizacao, 1);
}

// Three decimal places give 1000, none gives 1.
double TBalanca::fatorCasasDecimais() const
{
    return std::pow(10.0, CasasDecimaisPeso);
}

// With PosicaoInicioPeso 3, TamanhoPeso 6 and three decimals, "ST012345" gives the field "012345"
// and the weight 12.345.
std::optional<double> TBalanca::extrairPeso(const QString& s) const
{
    const auto valor = numeroDoCampo(copiar(semQuebras(s), PosicaoInicioPeso, TamanhoPeso));
    if (!valor)
        return std::nullopt;
    return *valor / fatorCasasDecimais();
}

// Must run before extrairPeso, since it moves PosicaoInicioPeso to just behind the blank that ends
// the sequence number. With the indicator at position 1, "12 00350" gives length 3, weight
// position 4 and sequence 12. An unreadable number returns the previous sequence, so it does not
// start a new weighing.
double TBalanca::extrairSequenciaPesagem(const QString& s)
{
    const QString limpo = semQuebras(s);
    const QString resto = copiar(limpo, PosicaoInicioIndicadorPesagem, limpo.size());
    TamanhoIndicadorPesagem = static_cast<qint16>(resto.indexOf(QLatin1Char(' ')) + 1);
    PosicaoInicioPeso = static_cast<qint16>(PosicaoInicioIndicadorPesagem + TamanhoIndicadorPesagem);
    const auto valor = numeroDoCampo(copiar(limpo, PosicaoInicioIndicadorPesagem, TamanhoIndicadorPesagem));
    return valor ? *valor : FvSeqPesagemAnterior;
}

// Unlike numeroDoCampo this accepts a minus sign and takes the decimals from the text itself,
// without fatorCasasDecimais. A leading 'U' marks the reading unstable and is cut off before
// conversion.
std::optional<double> TBalanca::extrairPesoProtocoloCaptura(const QString& s)
{
    QString t = semQuebras(s);
    removerPrimeiro(t, QLatin1Char('['));
    removerPrimeiro(t, QLatin1Char(']'));
    t.replace(QLatin1Char('.'), platform::Format::instance().decimalSeparator());
    const QChar primeiro = t.isEmpty() ? QChar() : t[0];
    FPesoEstavel
        = primeiro == QLatin1Char('-') || (primeiro >= QLatin1Char('0') && primeiro <= QLatin1Char('9'));
    if (primeiro == QLatin1Char('U'))
        t.remove(0, 1);
    const auto valor = platform::Format::instance().tryStrToFloat(t);
    if (!valor)
        return std::nullopt;
    if (*valor == FPesoAnterior)
        ++FQuantidadeVezesPesoVerificado;
    else
        FQuantidadeVezesPesoVerificado = 0;
    // Without a stability character the repeat count can still withdraw the flag set from the
    // first character.
    if (UtilizaEstabilizacaoBalanca == 0 && FQuantidadeVezesPesoVerificado < QuantidadeVerificacoesPeso)
        FPesoEstavel = false;
    if (QuantidadeVerificacoesPeso == 0 && UtilizaEstabilizacaoBalanca == 0)
        FPesoEstavel = false;
    // FPeso is still the earlier weight here, because processarString assigns the new one after
    // this returns. confirmarProtocolo2 relies on it to go back while a reading is unconfirmed.
    FPesoAnterior = FPeso;
    return *valor;
}

// Brackets are optional but may not repeat, which rejects two frames run together. "[U12.5]"
// passes; "[12U5]" fails because 'U' must come first once the brackets are gone.
bool TBalanca::quadroProtocolo2Valido(const QString& s) const
{
    QString c = s;
    removerPrimeiro(c, QLatin1Char('['));
    removerPrimeiro(c, QLatin1Char(']'));
    if (c.contains(QLatin1Char('[')) || c.contains(QLatin1Char(']')))
        return false;
    removerPrimeiro(c, QLatin1Char('.'));
    if (c.contains(QLatin1Char('.')))
        return false;
    if (c.indexOf(QLatin1Char('U')) > 0)
        return false;
    removerPrimeiro(c, QLatin1Char('U'));
    return !c.contains(QLatin1Char('U'));
}

// Expects the repeat counter to be updated already. With QuantidadeVerificacoesPeso 2, three equal
// weights count 0, 1, 2 and the third is stable. The later tests override the earlier ones, so
// UtilizaProtocoloPrt1 wins over everything.
void TBalanca::decidirEstabilidade(const QString& s)
{
    if (FormaEnvioPeso == 1)
        FPesoEstavel = true;
    else if (UtilizaEstabilizacaoBalanca == 1 && extrairCaracterEstabilizacao(s) == CaracterPesoEstavel)
        FPesoEstavel = true;
    else if (UtilizaEstabilizacaoBalanca != 0)
        FPesoEstavel = false;
    else
        FPesoEstavel = FQuantidadeVezesPesoVerificado >= QuantidadeVerificacoesPeso;
    // Counting mode needs at least one required repeat to ever report stable.
    if (QuantidadeVerificacoesPeso == 0 && UtilizaEstabilizacaoBalanca == 0)
        FPesoEstavel = false;
    if (UtilizaProtocoloPrt1)
        FPesoEstavel = true;
}

// The same weight three times in a row before a bracketed reading is accepted.
void TBalanca::confirmarProtocolo2()
{
    if (FPeso == FPesoAnteriorChecagem)
        ++FQuantidadeChecagemPeso;
    else
        FQuantidadeChecagemPeso = 0;
    FPesoAnteriorChecagem = FPeso;
    if (FQuantidadeChecagemPeso >= 2) {
        StringProcessada = true;
    } else {
        // Until confirmed, the reading lives on in FPesoAnteriorChecagem alone and Peso() keeps
        // showing the earlier weight.
        FPeso = FPesoAnterior;
        FPesoEstavelAnterior = FPesoEstavel;
        StringProcessada = false;
    }
}

void TBalanca::manterLeituraAnterior()
{
    FPeso = FPesoAnterior;
    FPesoEstavel = FPesoEstavelAnterior;
}

// Settings stay as they are, including the positions that sequence mode computed from the last
// frame.
void TBalanca::ReiniciarPesagem()
{
    FPeso = 0;
    FPesoEstavel = false;
    FPesoAnterior = 0;
    FPesoEstavelAnterior = false;
    FPesoAnteriorChecagem = 0;
    FQuantidadeVezesPesoVerificado = 0;
    FQuantidadeChecagemPeso = 0;
    FvSeqPesagemAnterior = 0;
    FStringSerial.clear();
    StringProcessada = false;
}

void TBalanca::processarString(const QVariant& stringBalanca)
{
    StringProcessada = false;
    try {
        QString s = stringBalanca.toString();
        if (TamanhoBuffer > 0) {
            // A short frame is refused because its fields could be cut off; a longer one is
            // trimmed to the configured length.
            if (s.size() < TamanhoBuffer) {
                manterLeituraAnterior();
                return;
            }
            s.truncate(TamanhoBuffer);
        }
        if (FormaEnvioPeso == 1) {
            const double sequencia = extrairSequenciaPesagem(s);
            // This frame just announces the change: its weight is not read, and Peso() is 0 until
            // a later frame repeats the sequence number.
            if (sequencia != FvSeqPesagemAnterior) { // a new weighing has started
                FPesoAnterior = FPeso;
                FPesoEstavel = true;
                FPeso = 0;
                FQuantidadeVezesPesoVerificado = 0;
                StringProcessada = true;
                FvSeqPesagemAnterior = sequencia;
                return;
            }
        }
        if (ProtocoloCapturaPeso == 2) {
            if (!quadroProtocolo2Valido(s)) {
                manterLeituraAnterior();
                return;
            }
            const auto peso = extrairPesoProtocoloCaptura(s);
            if (!peso) {
                manterLeituraAnterior();
                return;
            }
            StringProcessada = true;
            FPeso = *peso;
            confirmarProtocolo2();
            return;
        }
        const auto peso = extrairPeso(s);
        if (!peso) {
            manterLeituraAnterior();
            return;
        }
        FPeso = *peso;
        // Exact comparison of doubles works because equal digits convert to the same value.
        if (FPeso == FPesoAnterior)
            ++FQuantidadeVezesPesoVerificado;
        else
            FQuantidadeVezesPesoVerificado = 0;
        decidirEstabilidade(s);
        // Stored after the comparison and the stability decision, so an invalid next frame can
        // fall back on this reading.
        FPesoAnterior = FPeso;
        FPesoEstavelAnterior = FPesoEstavel;
        StringProcessada = true;
    } catch (...) {
        StringProcessada = false;
        manterLeituraAnterior();
    }
}
