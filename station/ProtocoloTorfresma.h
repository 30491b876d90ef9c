#pragma once

#include "platform/MessageFramer.h"

#include <QString>

// What the Torfresma controller sends and is answered. A message is the box's reading (the 25
// characters of the box code: 19 digits and 6 visible marks; the weight in grams; "g") or a
// controller failure "ERRO1" to "ERRO4". A reading begins with a digit and ends at its first "g":
// whatever comes before it is one message, so a broken reading is never cut into a guessed one. A
// message of visible text within a reading's length goes to the box's rules, which reject a code or
// weight that is not a number with their own errors; only what cannot be a message is invalid.
namespace protocolotorfresma
{
constexpr int kTamanhoCodigo = 25;
constexpr int kMaxGramas = 12; // digits and one decimal separator

// Where a message ends in a connection's byte stream; an invalid message's length says how much of
// the stream it spans.
platform::FrameCheck layout(QByteArrayView bytes);
// The catalogue text of a controller failure; empty for a reading.
QString erro(const QString& mensagem);
// The answer to a box: "200: Transação OK" when accepted (erro empty), "400: " + erro otherwise.
QString resposta(const QString& erro);
} // namespace protocolotorfresma
