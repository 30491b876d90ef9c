#pragma once

#include <QString>

// The station's error catalogue: the text a rejected box carries in vERRO and in its production
// record. Characters 7 to 10 are the code number that colours the station grid.
namespace errosestacao
{
extern const QString ERROR_0001;
extern const QString ERROR_0002;
extern const QString ERROR_0003;
extern const QString ERROR_0004;
extern const QString ERROR_0005;
extern const QString ERROR_0006;
extern const QString ERROR_0007;
extern const QString ERROR_0008;
extern const QString ERROR_0009;
extern const QString ERROR_0010;
extern const QString ERROR_0011;
extern const QString ERROR_0012;
extern const QString ERROR_0013;
extern const QString ERROR_0014;
extern const QString ERROR_0015;
extern const QString ERROR_0016;
extern const QString ERROR_0017;
extern const QString ERROR_0018;
extern const QString ERROR_0019;
extern const QString ERROR_0020;
extern const QString ERROR_0021;
extern const QString ERROR_0022;
extern const QString ERROR_0023;
extern const QString ERROR_0024;
extern const QString ERROR_0025;
extern const QString ERROR_0026;
extern const QString ERROR_0027;
// Beyond the original catalogue: a box that no weighing can make right.
extern const QString ERROR_0028; // the tare is negative: the net weight would exceed the gross
extern const QString ERROR_0029; // the product has no details for the origin of its line
extern const QString ERROR_9992;
extern const QString ERROR_9993;
extern const QString ERROR_9994;
extern const QString ERROR_9995;
extern const QString ERROR_9996;
extern const QString ERROR_9997;
extern const QString ERROR_9998;
extern const QString ERROR_9999;

// Every entry, in code order.
const QString* const* catalogo(int& quantidade);

// The code number of a stored message: characters 7 to 10 of the trimmed text when it contains
// "ERROR", 0 when it does not or they are not a number.
int CodigoErroMensagem(const QString& mensagem);
} // namespace errosestacao
