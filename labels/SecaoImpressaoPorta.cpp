#include "labels/SecaoImpressaoPorta.h"

platform::CriticalSection& SecaoImpressaoPorta()
{
    // Never destroyed: a label thread may still leave it while the process exits.
    static auto* secao = new platform::CriticalSection;
    return *secao;
}
