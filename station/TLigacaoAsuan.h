#pragma once

#include "platform/db/Query.h"
#include "station/TLigacaoLinha.h"

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class TClienteOPC;

// An Asuan line: the controller is reached over OPC. The station polls the data-ready tag, reads
// the box's 32 characters from the data tags, and tells the controller through the station-ready
// tag whether it waits for a box. The connect, the tags' registration and these writes run on the
// reading thread, so a slow server never holds up the window. A lost server is recorded once and
// polled less and less often until it answers.
class TLigacaoAsuan : public TLigacaoLinha
{
public:
    // empresa and estacao: the station's company and name, which find its PLC parameters.
    TLigacaoAsuan(TAmbienteLeitura& ambiente, double empresa, const QString& estacao);
    ~TLigacaoAsuan() override;

    QString fornecedor() const override { return QStringLiteral("Asuan"); }
    void Abrir() override { ConfigurarOPC(); }
    void Conectar() override { ConectarOPC(); }
    QString Leitura() override { return LeituraAsuan(); }
    void LeituraTomada(const QString& retorno) override { FStringAnterior = retorno; }
    void DesconectarThread() override;
    // The OPC connection outlives the thread's end: the window's stop still writes "not ready".
    void FecharEndpoints() override { }
    void PararEstacao() override;
    void Aguardando() override;
    void Sincronizar() override;
    QString textoAguardando() const override;
    QString textoSincronizar() const override { return QStringLiteral("Processando Retorno..."); }

    // Set-up: the library and the station's tags (main thread), then the server's connect and the
    // tags' registration (reading thread). Each throws TThreadLeitura::ConstrucaoAbortada after
    // recording or showing why the line cannot be used.
    void ConfigurarOPC();
    void ConectarOPC();
    void ConectarServidorOPC(const QString& servidor);
    void AdicionarItemOPC(const QString& tag, int slot);
    // Writes to the slot's item; the tag name serves the log lines.
    void EscreverItemOPC(const QString& tag, int slot, const QString& valor);
    QString LeituraAsuan();
    std::optional<QString> LerDados(bool monitorar);

    QString TagServer;
    QString TagIdent; // data ready
    QString TagRead; // base name of the data tags
    QString TagWrite; // station ready
    qint32 QtdeTagLeitura = 0;
    std::unique_ptr<TClienteOPC> ClienteOPC;
    QString FStringAnterior;

private:
    void lerParametrosPLC();
    [[noreturn]] void abortarConfiguracaoOPC(const QString& erro, bool registrar);
    void reportarFalhaOPC(const QString& erro); // a failure of the polls, once when it starts
    void aguardar();

    const double empresa_;
    const QString estacao_;
    platform::db::Query Q_ParametrosPLC;
    std::atomic<bool> conectando_ { false };
    std::atomic<bool> servidorPerdido_ { false };
    std::mutex prontidao_; // the station-ready tag: the stop's "0" is the last word
    bool parada_ = false;
};
