#pragma once

#include "platform/Guarded.h"
#include "platform/IoThread.h"
#include "station/TEndpointControlador.h"

#include <QString>
#include <chrono>

class QTcpSocket;
class QTimer;

namespace platform
{
class FramedReader;
}

// The Aplipack controller's server as the station reaches it: a TCP client on its own thread that
// cuts what it receives into the controller's messages and connects again, with growing pauses,
// after a drop or while the controller is not there. A loss is one LigacaoPerdida in the queue and
// one log line, however long it lasts.
class TClienteAplipack : public TEndpointControlador
{
public:
    static constexpr std::chrono::milliseconds kPrimeiraEspera { 500 };
    static constexpr std::chrono::milliseconds kEsperaMaxima { 8000 };
    static constexpr std::chrono::milliseconds kPrazoConexao { 5000 }; // one attempt
    static constexpr std::chrono::milliseconds kEsperaAbertura { 600 };
    static constexpr std::chrono::milliseconds kSilencio { 1500 }; // a message cut short

    TClienteAplipack(const QString& host, quint16 porta);
    ~TClienteAplipack() override;

    // Waits, bounded, for the first attempt; the warning when it did not connect.
    QString abrir() override;
    void fechar() override;
    void responder(quint64 conexao, const QString& texto) override;

    QString endereco() const;

private:
    // On the I/O thread.
    void conectar();
    void conectou(QTcpSocket* socket);
    void terminou(QTcpSocket* socket, const QString& motivo);

    platform::IoThread io_;
    const QString host_;
    const quint16 porta_;
    QTcpSocket* socket_ = nullptr; // the attempt or connection under way
    platform::FramedReader* leitor_ = nullptr; // its reader once connected
    QTimer* reconexao_ = nullptr;
    int tentativas_ = 0; // failed attempts since the last connection
    bool fechado_ = false; // what is deleted on closing reports nothing
    quint64 conexao_ = 0;
    platform::Guarded<bool> primeiraTentativa_ { false }; // decided
};
