#pragma once

#include <QString>
#include <chrono>
#include <optional>

// What the reading thread of an OPC line remembers between polls, so that a lasting state is
// reported once: the failure under way (recorded when it starts, not on every poll, with polls
// spaced further apart while it lasts), whether the wait for a box was logged, and the last
// data-ready value logged.
class TSondagemOPC
{
public:
    static constexpr std::chrono::milliseconds kIntervalo { 50 };
    static constexpr std::chrono::milliseconds kPrimeiraEspera { 500 };
    static constexpr std::chrono::milliseconds kEsperaMaxima { 8000 };

    // A failed poll; true when it starts a failure (another than the one under way).
    bool falhou(const QString& erro);
    // A poll that worked against the server; returns the failure it ends (empty: none).
    QString recuperou();
    const QString& falha() const { return falha_; }
    // The pause before the next poll: short while all is well, doubling while a failure lasts.
    std::chrono::milliseconds intervalo() const;

    // True the first time after a box (or the start): the wait for the next box is logged once.
    bool inicioEspera();
    // A box was taken: the next wait is logged again, and so is its first data-ready value.
    void caixaLida();
    // True when the data-ready value differs from the last one logged.
    bool dtrMudou(const QString& valor);

private:
    QString falha_;
    int tentativas_ = 0;
    bool esperaLogada_ = false;
    std::optional<QString> dtr_;
};
