#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// What the station must still do for its last box when it may die at any instant: a commit whose
// outcome it did not hear, a label not yet confirmed, an answer not yet sent. One small file per
// line, replaced whole at each stage, so that the next start (or the controller sending the same
// reading again) resolves the box against the database instead of working it a second time.
class TCaixaEmCurso
{
public:
    enum class Etapa {
        Gravando, // the accepted box's commit went out; its label is not confirmed
        Rejeitando, // the rejected box's error record (its commit, or the box taken back) goes out
        EtiquetaConfirmada, // the accepted box's label printed; its answer is not sent yet
    };
    struct Caixa {
        Etapa etapa = Etapa::Gravando;
        QString leitura; // the whole reading text: a resend is the same text
        double preEtiqueta = 0;
        double linha = 0;
        QString numeroCaixa;
        double registro = 0; // of a rejected box: its error record, with its error
        QString erro;
        QByteArray etiqueta; // the label request, to print it again after a restart
    };

    // Kept in memory only: a box outlives its session's loss, not the station.
    TCaixaEmCurso() = default;
    // Kept in `arquivo`, reading what an earlier run left there.
    explicit TCaixaEmCurso(const QString& arquivo);

    const QString& arquivo() const { return arquivo_; }
    const std::optional<Caixa>& caixa() const { return caixa_; }
    // The box in course when it is the one of this reading text.
    const Caixa* daLeitura(const QString& leitura) const;

    // False when the disk refused (the memory still moves on). A box whose state is not on the disk
    // must not be committed: it could not be resolved after a crash.
    bool grava(const Caixa& caixa);
    // The next stage of the box in course. False when the disk refused (the memory still moves on:
    // a crash then at most prints its label again).
    bool avanca(Etapa etapa);
    // Its answer went out (or the database does not hold it): nothing left to resolve. Only the box
    // of `leitura` is forgotten; an empty text forgets whatever there is.
    bool esquece(const QString& leitura = {});

private:
    QString arquivo_;
    std::optional<Caixa> caixa_;
};
