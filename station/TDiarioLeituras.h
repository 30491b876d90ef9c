#pragma once

#include <QList>
#include <QString>
#include <optional>

// The readings a controller sent while the database was away, kept in order in a file of the
// station's working folder until each has its error record. Every change reaches the disk before it
// returns, so a crash loses none; an entry names the record it is about to get, so that the record is
// written once even when the station ends between the record's commit and the entry's removal.
// Changes are appended (an entry, the first entry's record, the first entry done), so working through
// a full journal costs one short write per step; the file is rewritten whole only when the steps
// already done outweigh what is left, or when a start finds it torn.
class TDiarioLeituras
{
public:
    struct Entrada {
        QString leitura;
        QString erro;
        std::optional<double> registro;
    };
    // More waiting readings than any outage a line rides out; beyond it readings are refused.
    static constexpr int kLimite = 10000;

    explicit TDiarioLeituras(const QString& arquivo);

    QString arquivo() const { return arquivo_; }
    bool vazio() const { return entradas_.isEmpty(); }
    const QList<Entrada>& entradas() const { return entradas_; }

    // False when the journal is full or cannot be written: the reading is not kept.
    bool acrescenta(const QString& leitura, const QString& erro);
    void marcaPrimeira(double registro);
    void retiraPrimeira();

private:
    void carrega();
    bool aplica(const QByteArray& texto);
    bool anexa(const QByteArray& texto);
    bool grava();
    void gravaOuFalha();

    QString arquivo_;
    QList<Entrada> entradas_;
    // Lines in the file: entries plus the marks and removals not yet compacted away.
    qsizetype linhasArquivo_ = 0;
};
