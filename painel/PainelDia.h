#pragma once

#include "painel/CacheDia.h"
#include "painel/ConsultaDia.h"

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

    // data null: the server's today.
    QJsonObject json(const QDate& data);

private:
    QJsonObject linhaJson(const Linha& linha, const AgregadoLinha& agregado, const QVector<Registro>& ultimos,
        const QDate& data,
        const QDateTime& agora, const QHash<qint64, Produto>& produtos);
    QJsonArray produtosJson(const AgregadoLinha& agregado, const QHash<qint64, Produto>& produtos);
    static QJsonArray ultimosJson(const QVector<Registro>& registros);
    QHash<qint64, Produto> produtosDoDia(const AgregadoDia& dia);

    ConsultaDia consulta_;
    CacheDia cache_;
    Opcoes opcoes_;
};

} // namespace painel
