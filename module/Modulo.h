#pragma once

// The module's lifecycle behind its three exported entry points (ProducaoAutomatizada.cpp).
namespace modulo
{

// At library load: the short date format and the list of module-wide objects. Creates no object:
// widgets must wait for the host's application object.
void InicializarModulo();

// Creates the module-wide objects once the application object exists.
void GarantirSingletons();

// Adopts the host's open connection (a platform::db::Connection*), takes the session parameters
// and the language, and routes escaping exceptions to the error handler.
void DBSync(void* reservado1, void* handleBanco, void* reservado2);

// Opens a new station window, modal or not.
void Ex_F_ProducaoAutomatizada(void* reservado, bool modal);

// Destroys the module-wide objects in creation order; a station window left open is not one.
void LibExit();

} // namespace modulo
