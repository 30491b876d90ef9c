#pragma once

#include "devices/TParametrizacaoPeriferico.h"
#include "devices/U_RotinaBalanca.h"
#include "platform/db/Query.h"
#include "station/TLigacaoLinha.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <atomic>
#include <memory>

class QObject;
class TF_ProducaoAutomatizada;

namespace platform
{
class ClientSocket;
class PacketFramer;
class SerialPort;
} // namespace platform

// A line without a conveyor controller: a barcode reader gives each box's pre-label code and the
// station's scale (serial or network) its weight, sampled for the line's weighing time. The ports
// are objects of the window's thread, children of the window's components; what they receive waits
// in the window's holders.
class TLigacaoLeitorBalanca : public TLigacaoLinha
{
public:
    TLigacaoLeitorBalanca(TAmbienteLeitura& ambiente, TF_ProducaoAutomatizada& janela);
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

private:
    QString esperarCodigoLeitor();
    QString pesar();
    void limparBuffersPortas();
    void esquecerPesagemAnterior();
    double empresa() const;
    QString estacao() const;

    // What Abrir makes, kept here: a port taken from the scale list replaces ComPortBalanca.
    template <class T> T* criar(QObject* pai);
    QList<QPointer<QObject>> criados_;

    TF_ProducaoAutomatizada& janela_;
    platform::db::Query Q_Aux;
    platform::db::Query Q_Balanca;
    platform::db::Query Q_ListaBalanca;
};
