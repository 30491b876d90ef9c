#pragma once

#include "painel/LeitorDia.h"
#include "painel/ServidorHttp.h"

#include <QHash>
#include <QHostAddress>

namespace painel
{

// The page and its JSON API over HTTP. Only GET is answered: nothing here writes. The page and
// its files answer at once; the day waits for the database only so long (LeitorDia).
class ServidorPainel
{
public:
    struct Rede {
        QStringList hosts; // painel/allowed_hosts
        int limiteConexoes = 512;
        int ociosoSegundos = 15;
        std::chrono::milliseconds esperaDia { 1500 }; // then the last day read, marked old
    };

    ServidorPainel(platform::db::Connection& conexao, const PainelDia::Opcoes& opcoes);
    ServidorPainel(platform::db::Connection& conexao, const PainelDia::Opcoes& opcoes, const Rede& rede);

    // The port listened on (a free one when port is 0); 0 when it cannot listen.
    quint16 escutar(const QHostAddress& endereco, quint16 porta);
    int conexoesAbertas() const { return http_.conexoesAbertas(); }

private:
    RespostaHttp responder(const PedidoHttp& pedido);
    RespostaHttp dia(const PedidoHttp& pedido);

    const Rede rede_;
    QHash<QByteArray, RespostaHttp> arquivos_; // the page's files by path
    LeitorDia leitor_;
    ServidorHttp http_; // last: its threads call the members above until it stops
};

} // namespace painel
