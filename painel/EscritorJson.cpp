/*
 * Builds JSON text by appending to a single buffer. Keys and values first pass through separar(),
 * which decides from a stack of open containers whether a comma is due. Callers must open and
 * close containers in matching pairs and write a key before each value in an object; nothing here
 * checks that order.
 */
#include "painel/EscritorJson.h"

#include <QLocale>
#include <cmath>
#include <cstdio>

namespace painel
{

EscritorJson::EscritorJson(qsizetype reserva)
{
    texto_.reserve(reserva);
}

// In {"a":1,"b":2}, "a" finds the object empty and adds no comma, 1 follows a key and adds none,
// and "b" finds the object in use and adds one. A value at the top level has no container and gets
// no comma.
void EscritorJson::separar()
{
    if (depoisDeChave_) {
        depoisDeChave_ = false;
        return;
    }
    if (!vazio_.isEmpty()) {
        if (!vazio_.last())
            texto_.append(',');
        vazio_.last() = false;
    }
}

void EscritorJson::abrirObjeto()
{
    separar();
    texto_.append('{');
    vazio_.append(true);
}

void EscritorJson::fecharObjeto()
{
    vazio_.removeLast();
    texto_.append('}');
}

void EscritorJson::abrirLista()
{
    separar();
    texto_.append('[');
    vazio_.append(true);
}

void EscritorJson::fecharLista()
{
    vazio_.removeLast();
    texto_.append(']');
}

void EscritorJson::chave(QLatin1StringView nome)
{
    separar();
    escapado(QByteArrayView(nome.data(), nome.size()));
    texto_.append(':');
    depoisDeChave_ = true;
}

void EscritorJson::chave(const QString& nome)
{
    separar();
    escapado(nome.toUtf8());
    texto_.append(':');
    depoisDeChave_ = true;
}

void EscritorJson::valor(const QString& texto)
{
    separar();
    escapado(texto.toUtf8());
}

// A string in quotes: quote, backslash and control characters escaped, the rest as UTF-8.
void EscritorJson::escapado(QByteArrayView utf8)
{
    texto_.append('"');
    for (const char c : utf8) {
        switch (c) {
        case '"':
            texto_.append("\\\"");
            break;
        case '\\':
            texto_.append("\\\\");
            break;
        case '\n':
            texto_.append("\\n");
            break;
        case '\r':
            texto_.append("\\r");
            break;
        case '\t':
            texto_.append("\\t");
            break;
        default:
            if (uchar(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(uchar(c)));
                texto_.append(escape);
            } else {
                texto_.append(c);
            }
        }
    }
    texto_.append('"');
}

void EscritorJson::valor(double numero)
{
    // Delegated before separar() is called, since nulo() calls it too and a second call could add
    // a stray comma.
    if (!std::isfinite(numero)) {
        nulo();
        return;
    }
    // Integers exactly representable print without a fraction, as QJsonDocument writes them.
    if (numero == std::trunc(numero) && std::fabs(numero) < 9007199254740992.0) {
        valor(qint64(numero));
        return;
    }
    separar();
    texto_.append(QByteArray::number(numero, 'g', QLocale::FloatingPointShortest));
}

void EscritorJson::valor(qint64 numero)
{
    separar();
    texto_.append(QByteArray::number(numero));
}

void EscritorJson::valor(bool logico)
{
    separar();
    texto_.append(logico ? "true" : "false");
}

void EscritorJson::valor(const QDateTime& hora)
{
    if (!hora.isValid()) {
        nulo();
        return;
    }
    // Fields are written as they stand, without converting the time zone or adding an offset.
    const QDate d = hora.date();
    const QTime t = hora.time();
    char texto[32];
    std::snprintf(texto, sizeof texto, "\"%04d-%02d-%02dT%02d:%02d:%02d\"", d.year(), d.month(), d.day(), t.hour(),
        t.minute(), t.second());
    separar();
    texto_.append(texto);
}

void EscritorJson::nulo()
{
    separar();
    texto_.append("null");
}

} // namespace painel
