#pragma once

// Messages of both controllers and the ways a sender's writes reach the station, shared by the
// framing tests and the socket tests.
#include "platform/MessageFramer.h"
#include "station/ProtocoloAplipack.h"
#include "station/ProtocoloTorfresma.h"

#include <QByteArray>
#include <QList>

namespace padroes
{

inline const QByteArray kLeitura1 = "0000001011000300001"
                                    "11005X"
                                    "12500g";
inline const QByteArray kLeitura2 = "0000001011000300002"
                                    "11005X"
                                    "9876,5g";
inline const QByteArray kCaixa1 = "012000001;000101005;12.34";
inline const QByteArray kCaixa2 = "012000002;000102012;09.80";

struct Protocolo {
    const char* nome;
    platform::FrameLayout layout;
    QList<QByteArray> mensagens; // sent one after the other
};

inline const Protocolo kTorfresma { "Torfresma", protocolotorfresma::layout,
    { kLeitura1, "ERRO3", kLeitura2, "ERRO1" } };
inline const Protocolo kAplipack { "Aplipack", protocoloaplipack::layout,
    { kCaixa1, "01NO LEIDO", kCaixa2 } };

// How the sender's writes reach the station.
struct Padrao {
    const char* nome;
    QList<QByteArray> (*escritas)(const QList<QByteArray>& mensagens);
};

inline QList<QByteArray> emPedacos(const QByteArray& tudo, qsizetype tamanho)
{
    QList<QByteArray> e;
    for (qsizetype i = 0; i < tudo.size(); i += tamanho)
        e << tudo.mid(i, tamanho);
    return e;
}

inline const Padrao kPadroes[] = {
    { "one write each", [](const QList<QByteArray>& m) { return m; } },
    { "each split in two",
        [](const QList<QByteArray>& m) {
            QList<QByteArray> e;
            for (const QByteArray& x : m)
                e << x.left(x.size() / 2) << x.mid(x.size() / 2);
            return e;
        } },
    { "all in one write", [](const QList<QByteArray>& m) { return QList<QByteArray> { m.join() }; } },
    { "byte by byte", [](const QList<QByteArray>& m) { return emPedacos(m.join(), 1); } },
    { "split across messages", [](const QList<QByteArray>& m) { return emPedacos(m.join(), 7); } },
    { "line ends and blanks between",
        [](const QList<QByteArray>& m) { return QList<QByteArray> { " \r\n" + m.join("\r\n") + "\r\n" }; } },
};

// Garbage a sender may put between two messages: one invalid message each.
inline const QByteArray kLixos[] = { "x", "#!?ab", "zz\x01\x02q", "E#" };

} // namespace padroes
