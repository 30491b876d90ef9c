/*
 * Issues the SQL of two lock steps: one is only prepared on the caller's query and locks nothing
 * until that is opened, the other runs at once on its own query.
 */
#include "station/OrdemTravas.h"

#include "platform/db/Query.h"

using platform::db::Query;

void OrdemTravas::PreparaLoteDoDia(Query& q, double produto, const QDate& dia)
{
    q.close();
    q.setSql(QStringLiteral("select trava_lote_separacao(:produto, :dia) as travado"));
    q.paramByName(QStringLiteral("produto")).setAsFloat(produto);
    q.paramByName(QStringLiteral("dia")).setAsDate(dia);
}

void OrdemTravas::Item(double idItem)
{
    // Changes nothing and fires no trigger: only the row's lock, on both backends.
    Query q;
    q.setSql(QStringLiteral("update kavro_pcp.item_tabela_pcp set situacao = situacao\n"
                            " where id_item_tabela_pcp = :item"));
    q.paramByName(QStringLiteral("item")).setAsFloat(idItem);
    // The row stays locked until the surrounding transaction ends.
    q.execSql();
}
