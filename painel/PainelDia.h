#pragma once

#include "painel/CacheDia.h"
#include "painel/ConsultaDia.h"
#include "painel/EscritorJson.h"

#include <QJsonObject>

namespace painel
{

// The day's JSON of the plant: per line the counts, rejects by code, boxes per 5 minutes, net
// weights per product against their limits, giveaway, the newest records and the time since the
// last box; and a summary across lines.
class PainelDia
{
public:
    struct Opcoes {
        int paradaSegundos = 300; // a line whose last box is older stands out as stopped
        int ultimosRegistros = 50;
        int idioma = 0; // the page's language when the browser's is not asked for: 1 pt, 2 es, 3 en
    };

    PainelDia(platform::db::Connection& conexao, const Opcoes& opcoes);

    // The JSON text; data null: the server's today.
    QByteArray texto(const QDate& data);
    // The same, read back as an object.
    QJsonObject json(const QDate& data);

private:
    // Whether the line stands out as stopped.
    bool linhaJson(EscritorJson& j, const Linha& linha, const AgregadoLinha& agregado,
        const QVector<Registro>& ultimos, const QDate& data, const QDateTime& agora,
        const QHash<qint64, Produto>& produtos);
    static void produtosJson(EscritorJson& j, const AgregadoLinha& agregado, const QHash<qint64, Produto>& produtos);
    static void ultimosJson(EscritorJson& j, const QVector<Registro>& registros);
    QHash<qint64, Produto> produtosDoDia(const AgregadoDia& dia);
    QVector<Linha> mostradas(const AgregadoDia& dia);

    ConsultaDia consulta_;
    CacheDia cache_;
    Opcoes opcoes_;
    qsizetype tamanhoAnterior_ = 0; // the last text's size: the next one is about as long
};

} // namespace painel
