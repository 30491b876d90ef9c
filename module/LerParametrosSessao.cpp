/*
 * Turns session rows into name=value lines with one query object, which selects the rows and then
 * deletes them.
 */
#include "module/LerParametrosSessao.h"

#include "platform/db/Query.h"

QStringList LerParametrosSessao(const QString& alias)
{
    platform::db::Query query(alias);
    query.setSql(QStringLiteral(
        "select * from kavro.kavro_session where name like '*BDE*%' order by n_value NULLS LAST"));
    query.open();
    QStringList linhas;
    for (query.first(); !query.eof(); query.next()) {
        QString nome = query.fieldByName(QStringLiteral("NAME")).asString();
        nome.remove(QStringLiteral("*BDE*"));
        linhas << nome + QLatin1Char('=') + query.fieldByName(QStringLiteral("C_VALUE")).asString();
    }
    // Runs after the loop has copied the lines; an exception before this point leaves the rows in
    // place.
    query.setSql(QStringLiteral("delete from kavro.kavro_session where name like '*BDE*%'"));
    query.execSql();
    return linhas;
}
