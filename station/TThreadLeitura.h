#pragma once

#include "platform/Thread.h"
#include "platform/db/Query.h"
#include "station/TAmbienteLeitura.h"
#include "station/TAvisosLeitura.h"
#include "station/TConfiguracaoLeitura.h"
#include "station/TEstadoCaixa.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class TDiarioLeituras;
class TLigacaoLinha;
class TProcessamentoCaixa;

// The station's worker: sets up the line's link (its endpoints), then reads one box after the other,
// turns each reading into a production record or an error record and reports it. It ends on a
// terminate request (after the box in progress) or when an error escapes its loop, and then releases
// itself. What differs between kinds of line is the link's, chosen once here. It knows nothing of
// its window: what it needs is handed over when it is built, what it reports goes through calls.
class TThreadLeitura : public platform::Thread, private TAmbienteLeitura
{
public:
    // Thrown after the operator has been told (or the record says) why the line cannot be used: by
    // the constructor, or by the link's connect when the thread starts.
    struct ConstrucaoAbortada {
        QString motivo; // for a service's exit status; empty when the operator's message says it
    };

    // Main thread. Throws ConstrucaoAbortada, or what the database or a port routine throws.
    TThreadLeitura(TConfiguracaoLeitura configuracao, TAvisosLeitura avisos);
    ~TThreadLeitura() override;

    // Main thread: starts reading with the company's yield setting (null: not set).
    void Iniciar(const QVariant& utilizaRendimento);
    // Main thread: closes the line's endpoints; a read step waiting for data then sees none.
    void DesconectarThread();
    // Shutdown only: drops the termination event and waits, bounded, until the thread has ended.
    bool AguardarFim(std::chrono::milliseconds limite);

    // Settles the line's conveyor supplier (a "TODAS" selection may take one of the user's lines) and
    // opens the link of that kind of line (main thread, from the constructor).
    void VerificarPerifericos();

    TLigacaoLinha& ligacao() const { return *ligacao_; }
    // Waits of the read step that returned: a measure of how often the thread wakes while idle.
    quint64 despertares() const;

    QString vEsteira; // the line's conveyor supplier
    TEstadoCaixa caixa; // the box in progress, shared with the box work

    std::unique_ptr<platform::db::Query> Q_Aux;
    std::unique_ptr<platform::db::Query> Q_InsereProducao_Automatica;
    // The box work's: the read step, the box and the window's error label see one line row.
    platform::db::Query* Q_LinhaProducao = nullptr;

protected:
    void execute() override;

private:
    // TAmbienteLeitura
    TEstadoCaixa& caixaEmTrabalho() override { return caixa; }
    void Monitoragem(const QString& linha) override;
    platform::StopToken parada() const override { return stopToken(); }
    bool abrirLinhaDaCaixa() override;
    platform::db::Query& linhaDaCaixa() override { return *Q_LinhaProducao; }
    void registrarErroLinha(const QString& erro) override;
    void estadoLigacaoMudou() override;
    void sincronizarJanela() override;

    // Main thread, queued by the thread: the window told that the station waits for a box, that a
    // reading was taken, that new records are there.
    void Aguardando();
    void Sincronizar();
    void ExecutaBotaoAtualizar();

    void LimparLeitura();
    // The line and the window told that the station waits for a box.
    void aguardarCaixa();
    void CriaQuerys();
    std::unique_ptr<TLigacaoLinha> criarLigacao();
    void CicloLeitura();
    // An accepted box: order, checks, records, label and answer to the line. Sets vERRO when it
    // rejects the box.
    void ProcessaCaixa();
    // The box work's calls back into the thread and the line.
    void LigaProcessamento();
    void CaminhoErro();
    // The error records of the readings kept while the database was away, in order, each once.
    void RegistraLeiturasAdiadas();
    bool RegistroExiste(double id);
    double RegistraErro(); // the error record of the box in progress; its id
    std::optional<double> RegistraErroSozinho(); // the same in a unit of its own, or kept in the journal
    void ErroEscapou(const QString& mensagem);
    void PassosFinais();
    double ProximoIdProducaoAutomatica();
    void InsereProducaoAutomatica(double id, const QVariant& idLinha);
    QVariant IdPreEtiquetaRegistro() const;

    const TConfiguracaoLeitura configuracao_;
    const TAvisosLeitura avisos_;
    qint32 codigoSIF_ = 0; // the company's, updated by every box
    TFimLeitura fim_; // how the thread ended, told to the window
    std::unique_ptr<TProcessamentoCaixa> processamento_; // carries state from box to box
    std::unique_ptr<TLigacaoLinha> ligacao_;
    std::shared_ptr<TDiarioLeituras> diario_; // readings waiting for the database
    TDadosEtiquetaErro etiquetaErro_; // the station's part, and the layout of the box's line
    bool emTrabalho_ = false; // main thread: a reading was taken and its box is not finished
    std::shared_ptr<bool> vivo_ = std::make_shared<bool>(true); // for calls that may outlive it
};
