/*
 * Turns repeated poll results into one-time reports and the pause before the next poll.
 */
#include "station/TSondagemOPC.h"

#include "platform/Backoff.h"

bool TSondagemOPC::falhou(const QString& erro)
{
    ++tentativas_;
    if (falha_ == erro)
        return false;
    falha_ = erro;
    // Errors A, A, B return true, false, true; B restarts the count at 1, and with it the spacing.
    tentativas_ = 1;
    return true;
}

QString TSondagemOPC::recuperou()
{
    tentativas_ = 0;
    return std::exchange(falha_, QString());
}

std::chrono::milliseconds TSondagemOPC::intervalo() const
{
    if (falha_.isEmpty())
        return kIntervalo;
    return platform::backoffPause(tentativas_, kPrimeiraEspera, kEsperaMaxima);
}

bool TSondagemOPC::inicioEspera()
{
    return !std::exchange(esperaLogada_, true);
}

void TSondagemOPC::caixaLida()
{
    esperaLogada_ = false;
    // Emptied, not set to an empty string, so even an empty next value counts as changed.
    dtr_.reset();
}

bool TSondagemOPC::dtrMudou(const QString& valor)
{
    if (dtr_ == valor)
        return false;
    dtr_ = valor;
    return true;
}
