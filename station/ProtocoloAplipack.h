#pragma once

#include "platform/MessageFramer.h"

#include <QString>

// What the Aplipack controller sends: one message of 25 characters per box (positions from 1: 1 and
// 2 visible characters, 3 to 9 the pre-label's alphanumeric id, 10 a separator, 11 to 16 the
// product code, 17 to 19 digits, the last two the pieces, 20 a separator, 21 to 25 the net weight in
// kilograms), or two characters and "NO LEIDO" when it could not read the box's pre-label. The
// separators are visible characters other than letters and digits (";" on the lines we know).
namespace protocoloaplipack
{
constexpr int kTamanhoMensagem = 25;

// Where a message ends in a connection's byte stream.
platform::FrameCheck layout(QByteArrayView bytes);

// A box message taken apart; erro is the catalogue text of what cannot be read (empty: a box).
struct Caixa {
    QString erro;
    QString idAlfa;
    QString produto;
    QString marcas; // positions 17 to 19
    QString gramas;
};
Caixa decodificar(const QString& mensagem);
// The box's reading in the layout of a reader code with its weight, for its pre-label's id.
QString leitura(const Caixa& caixa, const QString& idPreEtiqueta);
} // namespace protocoloaplipack

// The text with "0" prefixed up to the length; a longer text is returned as it is.
QString CompletaZeros(const QString& texto, int tamanho);
