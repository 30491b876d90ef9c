#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

// The characters '0' to '9' of the text, in their order; everything else is dropped.
QString SomenteDigitos(const QString& texto);

// Turns the text a weighing indicator sends into a weight and a stability flag. Settings are
// plain members written once by the owner; results and inner state are read through accessors.
// Never throws. Invalid text is no reading: StringProcessada stays false and Peso keeps the last
// accepted weight, which the owner must not take as this frame's. Not thread-safe.
class TBalanca
{
public:
    TBalanca() = default;

    // Settings
    qint16 PosicaoCaracterEstabilizacao = 0;
    QString CaracterPesoEstavel;
    qint16 PosicaoInicioPeso = 0;
    qint16 TamanhoPeso = 0;
    qint16 CasasDecimaisPeso = 0;
    qint16 UtilizaEstabilizacaoBalanca = 0;
    qint16 QuantidadeVerificacoesPeso = 0;
    bool UtilizaProtocoloPrt1 = false;
    qint16 ProtocoloCapturaPeso = 0; // 2: bracketed protocol
    qint16 FormaEnvioPeso = 0; // 1: weighing-sequence mode
    qint16 PosicaoInicioIndicadorPesagem = 0;
    qint16 TamanhoIndicadorPesagem = 0; // recomputed on every frame in sequence mode
    qint16 TamanhoBuffer = 0;
    qint32 CaracterInicioString = 0;
    QDateTime UltimaLeituraBalanca; // kept for the owner
    bool StringProcessada = false;

    double Peso() const { return FPeso; }
    bool PesoEstavel() const { return FPesoEstavel; }

    double PesoAnterior() const { return FPesoAnterior; }
    bool PesoEstavelAnterior() const { return FPesoEstavelAnterior; }
    qint32 QuantidadeVezesPesoVerificado() const { return FQuantidadeVezesPesoVerificado; }
    const QString& StringSerial() const { return FStringSerial; }

    void processarString(const QVariant& stringBalanca);
    QString geraStringLeitura(const QString& str);
    // Forgets every remembered weight, flag, counter and the stream buffer: the next box is weighed
    // from nothing, never with a weight read for the one before.
    void ReiniciarPesagem();

    static constexpr int MaxStringSerial = 200;

private:
    QString extrairCaracterEstabilizacao(const QString& s) const;
    double fatorCasasDecimais() const;
    std::optional<double> extrairPeso(const QString& s) const;
    double extrairSequenciaPesagem(const QString& s);
    std::optional<double> extrairPesoProtocoloCaptura(const QString& s);
    bool quadroProtocolo2Valido(const QString& s) const;
    void decidirEstabilidade(const QString& s);
    void confirmarProtocolo2();
    void manterLeituraAnterior();

    double FPeso = 0;
    bool FPesoEstavel = false;
    double FPesoAnterior = 0;
    bool FPesoEstavelAnterior = false;
    double FPesoAnteriorChecagem = 0;
    qint32 FQuantidadeVezesPesoVerificado = 0;
    qint32 FQuantidadeChecagemPeso = 0;
    double FvSeqPesagemAnterior = 0;
    QString FStringSerial;
};
