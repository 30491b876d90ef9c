#pragma once

#include "platform/StopToken.h"

#include <QString>
#include <atomic>
#include <chrono>

class TAmbienteLeitura;
class TDiarioLeituras;

// One kind of production line as the reading thread drives it: its endpoints and their set-up, the
// read step that turns what the line sends into one box's reading, the answer to the line, the
// reconnects and the texts the window shows. The reading thread picks the kind once, when it is
// built, and otherwise knows none of them.
class TLigacaoLinha
{
public:
    explicit TLigacaoLinha(TAmbienteLeitura& ambiente)
        : ambiente_(ambiente)
    {
    }
    virtual ~TLigacaoLinha() = default;
    TLigacaoLinha(const TLigacaoLinha&) = delete;
    TLigacaoLinha& operator=(const TLigacaoLinha&) = delete;

    // The line's conveyor supplier as the database names it (empty: reader and scale).
    virtual QString fornecedor() const = 0;

    // Main thread, while the reading thread is built: opens the endpoints. Throws
    // TThreadLeitura::ConstrucaoAbortada after telling the operator why the station cannot start.
    virtual void Abrir() = 0;
    // Reading thread, before its first read step: the set-up that waits on the line (an OPC server's
    // connect), kept off the main thread. Throws TThreadLeitura::ConstrucaoAbortada after recording
    // or showing why the line cannot be used; returns early, quietly, on a stop.
    virtual void Conectar() { }
    // Reading thread: the next box's reading; empty when there is none (a stop, a repeated reading,
    // or a box whose problem is in vERRO).
    virtual QString Leitura() = 0;
    // Reading thread: the reading of the box just handled, accepted or not (a controller that
    // repeats it is not taken again).
    virtual void LeituraTomada(const QString&) { }
    // Reading thread: the line's answer to the box just handled (erro empty: accepted).
    virtual void Responder(const QString&) { }
    // Reading thread, while the database is away: waits up to `duracao`, false on a stop. A line whose
    // readings queue up meanwhile answers them with `erro` where it takes answers and keeps them in
    // the journal, in order, for their error records once the database is back.
    virtual bool AguardaSemBanco(std::chrono::milliseconds duracao, const QString& erro, TDiarioLeituras& diario);
    // Main thread: closes the endpoints; a read step waiting for data sees none and returns.
    virtual void DesconectarThread() = 0;
    // Main thread, at the end of the reading thread: closes the ports and sockets.
    virtual void FecharEndpoints() { DesconectarThread(); }
    // Main thread: the station was stopped from the window.
    virtual void PararEstacao() { }

    // Reading thread: the station waits for a box, and a reading was taken (the line may be told).
    virtual void Aguardando() { }
    virtual void Sincronizar() { }
    // The window's progress texts of these two moments; textoAguardando also tells a lost link.
    virtual QString textoAguardando() const { return QStringLiteral("ERP Disponível - Aguardando..."); }
    virtual QString textoSincronizar() const { return QStringLiteral("Lendo Peso..."); }

    // Waits of the read step that returned (new data, timeout or terminate request): a measure of how
    // often it wakes while idle.
    quint64 despertares() const { return despertares_.load(); }

protected:
    TAmbienteLeitura& ambiente_;
    std::atomic<quint64> despertares_ { 0 };
};
