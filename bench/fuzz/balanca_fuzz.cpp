// libFuzzer target over the scale string parser: first byte picks the settings, the rest is fed in
// chunks to both services. Built and run by hand with run.sh.
#include "devices/U_RotinaBalanca.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    TBalanca b;
    b.PosicaoCaracterEstabilizacao = static_cast<qint8>(data[0]) % 40;
    b.PosicaoInicioPeso = static_cast<qint8>(data[1]) % 40;
    b.TamanhoPeso = static_cast<qint8>(data[2]) % 16;
    b.CasasDecimaisPeso = static_cast<qint8>(data[3]) % 8;
    b.UtilizaEstabilizacaoBalanca = data[4] & 3;
    b.QuantidadeVerificacoesPeso = (data[4] >> 2) & 3;
    b.UtilizaProtocoloPrt1 = data[4] & 16;
    b.ProtocoloCapturaPeso = (data[4] & 32) ? 2 : 0;
    b.FormaEnvioPeso = (data[4] & 64) ? 1 : 0;
    b.PosicaoInicioIndicadorPesagem = static_cast<qint8>(data[5]) % 30;
    b.TamanhoBuffer = data[6] % 80;
    b.CaracterInicioString = data[7];
    b.CaracterPesoEstavel = QStringLiteral("S");
    size_t pos = 8;
    while (pos < size) {
        const size_t n = std::min<size_t>(1 + data[pos] % 64, size - pos);
        const QString chunk = QString::fromLatin1(reinterpret_cast<const char*>(data + pos), n);
        b.processarString(QVariant(chunk));
        b.geraStringLeitura(chunk);
        if (b.StringSerial().size() > TBalanca::MaxStringSerial || b.Peso() < 0)
            std::abort();
        pos += n;
    }
    return 0;
}
