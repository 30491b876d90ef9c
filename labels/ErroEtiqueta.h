#pragma once

#include <QString>
#include <stdexcept>

// A label that cannot be printed, carrying the operator's message.
class ErroEtiqueta : public std::runtime_error
{
public:
    explicit ErroEtiqueta(const QString& mensagem)
        : std::runtime_error(mensagem.toStdString())
        , mensagem_(mensagem)
    {
    }
    QString mensagem() const { return mensagem_; }

private:
    QString mensagem_;
};
