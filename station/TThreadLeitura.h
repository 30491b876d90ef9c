#pragma once

#include "devices/TParametrizacaoPeriferico.h"
#include "devices/U_RotinaBalanca.h"
#include "platform/Guarded.h"
#include "platform/Thread.h"
#include "platform/db/Query.h"
#include "station/TEstadoCaixa.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QObject;
class TClienteOPC;
class TF_ProducaoAutomatizada;
class TProcessamentoCaixa;

namespace platform
{
class ClientSocket;
class PacketFramer;
class SerialPort;
class ServerSocket;
} // namespace platform

// The station's worker: sets up the line's endpoints, then reads one box after the other, turns
// each reading into a production record or an error record and asks the window to refresh. It
// ends on a terminate request (after the box in progress) or when an error escapes its loop, and
// then releases itself.
class TThreadLeitura : public platform::Thread
{
public:
    // Thrown by the constructor after the operator has been told why the station cannot start.
    struct ConstrucaoAbortada {
    };

    // Main thread. Throws ConstrucaoAbortada, or what the database or a port routine throws.
    TThreadLeitura(TF_ProducaoAutomatizada* janela, QLineEdit* AEdit);
    ~TThreadLeitura() override;

    void LimparLeitura();
    // Main thread: closes the line's endpoints; a read step waiting for data then sees none.
    void DesconectarThread();
    // Shutdown only: drops the termination event and waits, bounded, until the thread has ended.
    bool AguardarFim(std::chrono::milliseconds limite);

    // Queued window updates.
    void Aguardando();
    void Sincronizar();
    void ExecutaBotaoAtualizar();

    // Set-up of the endpoints (main thread, from the constructor).
    void VerificarPerifericos();
    void CriaListaBalanca();
    void SetarConfiguracaoLeitor();
    void SetarConfiguracaoBalancaGenerica();
    void SetarConfiguracaoBalanca();

    // Reader-and-scale read step and the scale sampling primitive.
    QString LeituraLeitorBalanca();
    QString LeituraGenerica(const QString& vString);

    // Read steps of the conveyor lines whose controller talks over TCP.
    QString LeituraTorfresma();
    QString LeituraAplipack();
    // The text with "0" prefixed up to the length; a longer text is returned as it is.
    static QString CompletaZeros(const QString& texto, int tamanho);

    // Lines whose controller is reached over OPC (Asuan). Set-up in the constructor (main thread):
    // throws ConstrucaoAbortada after recording or showing why the station cannot start.
    void ConfigurarOPC();
    void ConectarServidorOPC(const QString& servidor);
    void AdicionarItemOPC(const QString& tag, int slot);
    // Writes to the slot's item; the tag name serves the caller's log lines. Main thread.
    void EscreverItemOPC(const QString& tag, int slot, const QString& valor);
    QString LeituraAsuan();

    // Waits of the reading thread that returned (new data, timeout or terminate request): a measure of
    // how often it wakes while idle.
    quint64 despertares() const { return despertares_.load(); }

    // line controller
    QString vEsteira;
    QString TagServer;
    QString TagIdent; // data ready, slot 99
    QString TagRead; // base name of the 32 data tags, slots 0 to 31
    QString TagWrite; // station ready, slot 98
    qint32 QtdeTagLeitura = 0;
    std::unique_ptr<TClienteOPC> ClienteOPC;
    QString FStringAnterior;
    QString vControlError;

    // window link
    QLineEdit* FEdit = nullptr;

    // the box in progress, shared with the box work
    TEstadoCaixa caixa;

    // read step
    QString FPesoUN;
    qint32 vLimite = 0;
    double Peso_Gravar = 0; // the scale's last weight

    // endpoints (objects of the main thread, children of the window's components)
    QPointer<platform::SerialPort> ComPortLeitor;
    QPointer<platform::PacketFramer> DataPacketLeitor;
    QPointer<platform::SerialPort> ComPortBalanca;
    QPointer<platform::PacketFramer> DataPacketBalanca;
    QPointer<platform::ClientSocket> ssClientBalanca;
    QPointer<platform::ClientSocket> ssClientAutomatizacao;
    QPointer<platform::ServerSocket> ssServerAutomatizacao;
    std::unique_ptr<TBalanca> objBalanca;
    std::unique_ptr<QList<QPointer<QObject>>> FListaDeBalanca;
    TParametrizacaoPeriferico parametroPeriferico;
    std::atomic<bool> pesagemAtiva { false };

    // private queries
    std::unique_ptr<platform::db::Query> Q_Aux;
    std::unique_ptr<platform::db::Query> Q_InsereProducao_Automatica;
    // The box work's: the read step, the box and the window's error label see one line row.
    platform::db::Query* Q_LinhaProducao = nullptr;
    std::unique_ptr<platform::db::Query> Q_Balanca;
    std::unique_ptr<platform::db::Query> Q_ListaBalanca;

protected:
    void execute() override;

private:
    void CriaQuerys();
    void LiberaReferencias();
    void CicloLeitura();
    QString LeituraDaLinha();
    // An accepted box: order, checks, records, label and answer to the line. Sets vERRO when it
    // rejects the box.
    void ProcessaCaixa();
    void CaminhoErro();
    double RegistraErro(); // the error record of the box in progress; its id
    double RegistraErroSozinho(); // the same in a unit of its own
    void ErroEscapou(const QString& mensagem);
    void PassosFinais();
    void FecharEndpoints(); // main thread
    double ProximoIdProducaoAutomatica();
    void InsereProducaoAutomatica(double id, const QVariant& idLinha);
    QVariant IdPreEtiquetaRegistro() const;
    double linhaSelecionada() const;
    QString campoLinhaSelecionada(const QString& campo) const;
    bool selecaoTodas() const;
    void abrirAutomacaoAplipack();
    void abrirAutomacaoTorfresma();
    void abrirLeitorBalanca();
    QString esperarCodigoLeitor();
    // The next controller text not taken yet (or one aceitaSempre takes anyway), trimmed; nothing
    // when the thread is asked to end.
    std::optional<QString> esperarTextoControlador(
        platform::Guarded<QString>& recebido, const std::function<bool(const QString&)>& aceitaSempre = {});
    QString pesar();
    void limparBuffersPortas();
    // The line of the pre-label just read, through the line query: ERROR_0014 when it finds none.
    bool abrirLinhaDaCaixa();
    void emJanela(std::function<void()> chamada);
    void lerParametrosPLC();
    // A set-up failure of an OPC line: the error, the window's flags, optionally its record.
    [[noreturn]] void abortarConfiguracaoOPC(const QString& erro, bool registrar);
    void registrarErroOPC(const QString& erro); // an error record of the OPC line, without a box
    void reportarFalhaOPC(const QString& erro); // a failure of the polls, once when it starts

    TF_ProducaoAutomatizada* janela_;
    std::unique_ptr<TProcessamentoCaixa> processamento_; // carries state from box to box
    std::atomic<quint64> despertares_ { 0 };
    qint32 imprimeEtiquetaErroDaSelecao_ = 0; // the selected line's error-label flag
};
