#pragma once

#include "platform/FileLock.h"

#include <QList>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

// The readings a controller sent while the database was away, kept in order in a file of the
// station's state folder until each has its error record. Every change reaches the disk, whole or
// not at all, before it returns, so a crash loses none; an entry names the record it is about to
// get, so that the record is written once even when the station ends between the record's commit
// and the entry's removal. Changes are appended (an entry, the first entry's record, the first
// entry done), so working through a full journal costs one short write per step; the file is
// rewritten whole only when the steps already done outweigh what is left, or when a start or a
// failed write left it not matching the entries.
// One process per journal: a lock file beside it is held for the object's life, so a second
// station on the same line is refused instead of both writing the file.
class TDiarioLeituras
{
public:
    struct Entrada {
        QString leitura;
        QString erro;
        std::optional<double> registro;
    };
    // Another process holds the journal (`holder` is its process id when known).
    using EmUso = platform::FileLock::Busy;
    // More waiting readings than any outage a line rides out; beyond it readings are refused.
    static constexpr int kLimite = 10000;

    // Takes the journal's lock, moves in the journal an earlier version kept at `anterior` (when
    // given and there) and reads it. Throws EmUso when another process holds the lock,
    // std::runtime_error when the journal cannot be used.
    explicit TDiarioLeituras(const QString& arquivo, const QString& anterior = {});

    // This process's journal of `arquivo`, opened when nothing here holds it yet: a station started
    // again while its previous reading thread still finishes a box shares the journal instead of
    // finding it locked. Throws as the constructor.
    static std::shared_ptr<TDiarioLeituras> doProcesso(const QString& arquivo, const QString& anterior = {});

    QString arquivo() const { return arquivo_; }
    bool vazio() const;
    // A copy: another thread sharing the journal may change it meanwhile.
    QList<Entrada> entradas() const;
    // Held while working through the entries (the first, its record, its removal), so that two
    // threads sharing the journal never take the same entry.
    std::unique_lock<std::mutex> vez() { return std::unique_lock(vez_); }

    // False when the journal is full or cannot be written: the reading is not kept.
    bool acrescenta(const QString& leitura, const QString& erro);
    // Both throw std::runtime_error when the change cannot be written; the journal then stays as it
    // was.
    void marcaPrimeira(double registro);
    void retiraPrimeira();

private:
    // A journal file's text read into its entries, its steps folded in.
    struct Leitura {
        explicit Leitura(const QByteArray& texto);
        QList<Entrada> entradas;
        qsizetype linhas = 0;
        bool limpa = true; // every line whole and one of ours

    private:
        bool aplica(const QByteArray& texto);
        bool aplicaSalvando(const QByteArray& texto);
    };

    void assume(const QString& anterior);
    void carrega();
    bool grava(const QByteArray& passo);
    bool reescreve();

    const QString arquivo_;
    const platform::FileLock trava_;
    mutable std::mutex mutex_; // the entries and the file
    std::mutex vez_;
    QList<Entrada> entradas_;
    // Lines in the file: entries plus the marks and removals not yet compacted away.
    qsizetype linhasArquivo_ = 0;
    // The file may not match the entries (a torn line, a write that failed): the next change
    // writes it whole.
    bool sujo_ = false;
};
