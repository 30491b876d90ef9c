#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLatin1StringView>
#include <QString>
#include <QVector>

namespace painel
{

// JSON text written as it goes into one buffer: a day of the plant is tens of thousands of values,
// which a QJsonObject tree would hold as as many allocations before writing them out again.
// Commas are placed by the writer.
class EscritorJson
{
public:
    explicit EscritorJson(qsizetype reserva = 0);

    void abrirObjeto();
    void fecharObjeto();
    void abrirLista();
    void fecharLista();
    // The key of the next value in the open object (the caller's own names are ASCII).
    void chave(QLatin1StringView nome);
    void chave(const QString& nome);

    void valor(const QString& texto);
    void valor(double numero); // integral values as integers, not finite ones as null
    void valor(int numero) { valor(qint64(numero)); }
    void valor(qint64 numero);
    void valor(bool logico);
    void valor(const QDateTime& hora); // "yyyy-MM-ddTHH:mm:ss", null when not valid
    void nulo();
    void valor(const char*) = delete; // would be taken as a bool

    template <typename Nome, typename T> void campo(const Nome& nome, const T& v)
    {
        chave(nome);
        valor(v);
    }

    const QByteArray& texto() const { return texto_; }

private:
    void separar();
    void escapado(QByteArrayView utf8);

    QByteArray texto_;
    QVector<bool> vazio_; // per open object or list: nothing written in it yet
    bool depoisDeChave_ = false;
};

} // namespace painel
