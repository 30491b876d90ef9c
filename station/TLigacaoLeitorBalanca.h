#pragma once

#include "devices/TParametrizacaoPeriferico.h"
#include "devices/U_RotinaBalanca.h"
#include "platform/Guarded.h"
#include "platform/db/Query.h"
#include "station/TLigacaoLinha.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <atomic>
#include <memory>

class QObject;

namespace platform
{
class ClientSocket;
class PacketFramer;
class SerialPort;
} // namespace platform

// A line without a conveyor controller: a barcode reader gives each box's pre-label code and the
// station's scale (serial or network) its weight, sampled for the line's weighing time. The ports
// are objects of the main thread, children of donoPortas; what they receive waits in this link's
// holders until the read step takes it.
class TLigacaoLeitorBalanca : public TLigacaoLinha
{
public:
    // empresa and estacao: the station's company and name, which find its peripheral records.
    TLigacaoLeitorBalanca(TAmbienteLeitura& ambiente, double empresa, const QString& estacao, QObject* donoPortas);
    ~TLigacaoLeitorBalanca() override;

    QString fornecedor() const override { return {}; }
    void Abrir() override;
    QString Leitura() override { return LeituraLeitorBalanca(); }
    void DesconectarThread() override;

    // Set-up (main thread).
    void CriaListaBalanca();
    void SetarConfiguracaoLeitor();
    void SetarConfiguracaoBalancaGenerica();
    void SetarConfiguracaoBalanca();

    // The read step and the scale sampling primitive.
    QString LeituraLeitorBalanca();
    QString LeituraGenerica(const QString& vString);

    TParametrizacaoPeriferico parametroPeriferico;
    double Peso_Gravar = 0; // the scale's last weight
    qint32 vLimite = 0; // the box's line's weighing time, in milliseconds
    std::atomic<bool> pesagemAtiva { false };

    QPointer<platform::SerialPort> ComPortLeitor;
    QPointer<platform::PacketFramer> DataPacketLeitor;
    QPointer<platform::SerialPort> ComPortBalanca;
    QPointer<platform::PacketFramer> DataPacketBalanca;
    QPointer<platform::ClientSocket> ssClientBalanca;
    std::unique_ptr<TBalanca> objBalanca;
    std::unique_ptr<QList<QPointer<QObject>>> FListaDeBalanca;

    // Received texts, written by the ports' events on the main thread and taken by the read step.
    platform::Guarded<QString> vRetornoComPortLeitor;
    platform::Guarded<QString> vRetornoComPortBalanca;
    platform::Guarded<QString> vRetornossClientBalanca;

private:
    QString esperarCodigoLeitor();
    QString pesar();
    void limparBuffersPortas();
    void esquecerPesagemAnterior();
    double empresa() const { return empresa_; }
    QString estacao() const { return estacao_; }

    // What Abrir makes, kept here: a port taken from the scale list replaces ComPortBalanca.
    template <class T> T* criar(QObject* pai);
    QList<QPointer<QObject>> criados_;
    QList<QMetaObject::Connection> recepcoes_; // the ports' events into the holders

    const double empresa_;
    const QString estacao_;
    QObject* donoPortas_;
    platform::db::Query Q_Aux;
    platform::db::Query Q_Balanca;
    platform::db::Query Q_ListaBalanca;
};
