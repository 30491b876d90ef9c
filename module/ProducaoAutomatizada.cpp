// The station module's exported entry points, called by the host with C linkage.
#include "module/Modulo.h"

extern "C" {

__attribute__((visibility("default"))) void DBSync(void* reserved1, void* databaseHandle, void* reserved2)
{
    modulo::DBSync(reserved1, databaseHandle, reserved2);
}

__attribute__((visibility("default"))) void Ex_F_ProducaoAutomatizada(void* reserved, bool modal)
{
    modulo::Ex_F_ProducaoAutomatizada(reserved, modal);
}

__attribute__((visibility("default"))) void LibExit()
{
    modulo::LibExit();
}
}

namespace
{
__attribute__((constructor)) void carregarModulo()
{
    modulo::InicializarModulo();
}
} // namespace
