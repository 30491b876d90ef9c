#pragma once

#include "platform/IoThread.h"
#include "station/TEndpointControlador.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <atomic>
#include <chrono>

class QTcpServer;
class QTcpSocket;

namespace platform
{
class FramedReader;
struct FramedMessage;
} // namespace platform

// The station's port for the Torfresma controller: a TCP server on its own thread that listens on
// one address, accepts only the configured controller host (any host when none is configured) and
// keeps one controller connection, a new one replacing the old. Each connection's bytes are cut
// into the controller's messages; answers go back on the connection their message came from. A port
// that cannot be opened (another program holds it) is tried again until it opens.
class TServidorTorfresma : public TEndpointControlador
{
public:
    static constexpr std::chrono::milliseconds kSilencio { 1500 }; // a message cut short
    static constexpr std::chrono::seconds kIntervaloAvisoRecusa { 10 };
    static constexpr std::chrono::milliseconds kNovaTentativa { 5000 };

    // hostControlador: the line's host_automatizacao, an address or a name (empty: any host).
    TServidorTorfresma(const QHostAddress& endereco, quint16 porta, const QString& hostControlador,
        std::chrono::milliseconds novaTentativa = kNovaTentativa);
    ~TServidorTorfresma() override;

    // The warning when the port cannot be opened; it is tried again meanwhile.
    QString abrir() override;
    void fechar() override;
    void responder(quint64 conexao, const QString& texto) override;

    quint16 portaEscuta() const { return portaEscuta_; }

private:
    // On the I/O thread.
    void aceitar();
    bool confiavel(const QHostAddress& par) const;
    void recusar(QTcpSocket* socket);
    void adotar(QTcpSocket* socket);
    void encerrar(platform::FramedReader* leitor);
    void resolverHost();
    bool escutar();
    void tentarDeNovo();

    platform::IoThread io_;
    const QHostAddress endereco_;
    const quint16 porta_;
    const QString hostControlador_;
    const std::chrono::milliseconds novaTentativa_;
    QList<QHostAddress> enderecosControlador_;
    QTcpServer* servidor_ = nullptr;
    platform::FramedReader* atual_ = nullptr;
    quint64 conexaoAtual_ = 0;
    quint64 conexoes_ = 0;
    std::atomic<quint16> portaEscuta_ { 0 };
    // Strangers are logged at most once per interval, with how many were refused meanwhile.
    bool avisouRecusa_ = false;
    std::chrono::steady_clock::time_point ultimoAviso_ {};
    int recusasCaladas_ = 0;
    bool fechado_ = false; // what is deleted on closing reports nothing
};
