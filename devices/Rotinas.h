#pragma once

#include "devices/TParametrizacaoPeriferico.h"
#include "platform/Format.h"
#include "platform/PrivateFolder.h"

#include <QString>

class QObject;

namespace platform
{
class ClientSocket;
class PacketFramer;
class SerialPort;
} // namespace platform

// Device routines of the station. "Port object" is a platform::SerialPort, ClientSocket or
// ServerSocket; records are taken as values and never kept. Messages go to the operator through
// platform::UiService; the routines run on the main thread, which owns the port objects.

// The station's peripheral record for a company, a station and a scale item (0: the default item).
TParametrizacaoPeriferico CarregarParametrizacaoPeriferico(
    qint32 codigoEmpresa, const QString& nomeEstacao, qint32 itemBalanca);

bool ConfigurarPortaBalanca(QObject* porta, const TParametrizacaoPeriferico& parametro);
bool ConfigurarPortaLeitor(
    QObject* porta, platform::PacketFramer* pacote, TParametrizacaoPeriferico parametro);
void GravarConfiguracaoPorta(QObject* porta, const QString& pasta, const QString& arquivo);
void FecharPorta(QObject* porta);
bool PortaSerialExiste(const QString& porta);
bool VerificarConexaoSocket(platform::ClientSocket* socket);
void GravarPortaSerialBalanca(const TParametrizacaoPeriferico& parametro, const QString& porta);
void LerRespostaPorta(platform::SerialPort* porta, const QString& nomePorta, QString& resposta);
void DetectarPortaBalanca(const TParametrizacaoPeriferico& parametro, platform::SerialPort* porta);
// Text to number with a fall-back value (see platform::Format::strToFloatDef).
inline double TextoParaNumero(const QString& texto, double padrao)
{
    return platform::Format::instance().strToFloatDef(texto, padrao);
}
// The module's working folder, with its closing separator; created (0700, this user's) on demand.
inline QString PastaTemporaria()
{
    return platform::privateFolder(QStringLiteral("TORAVELL"));
}

// Texts of the operator messages.
namespace rotinas
{
inline const QString kCaptionAdvertencia = QStringLiteral(".:: Advertência ::.");
QString mensagemPortaIndisponivel(const QString& porta);
} // namespace rotinas
