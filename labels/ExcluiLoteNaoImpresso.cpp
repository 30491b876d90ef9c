#include "labels/ExcluiLoteNaoImpresso.h"

#include "labels/LogEtiqueta.h"
#include "platform/db/Query.h"

using platform::db::Query;

namespace
{

void sinalizaCancelamento(Query& q, int valor)
{
    q.setSql(QStringLiteral("SELECT set_cancelando_impressao(%1) AS x").arg(valor));
    q.open();
}

// After a failed statement: the flag must not stay up, yet a server that refuses every statement
// of the failed unit must not hide the first error (its rollback drops the flag anyway).
void baixaCancelamento(Query& q)
{
    try {
        sinalizaCancelamento(q, 0);
    } catch (const std::exception& e) {
        qCWarning(lcEtiqueta) << "print-cancel flag not lowered:" << e.what();
    }
}

} // namespace

void ExcluiLoteNaoImpresso(const QString& banco, const QVariant& idLoteEntrada, const QString& motivo)
{
    Query q(banco);
    sinalizaCancelamento(q, 1);
    try {
        q.setSql(QStringLiteral("SELECT set_motivo_nao_impressao(:motivo) AS x"));
        q.paramByName(QStringLiteral("motivo")).setAsString(motivo.left(200)); // the filing column's width
        q.open();
        Query d(banco);
        d.setSql(QStringLiteral("DELETE FROM kavro_pcp.lote_entrada WHERE id_lote_entrada = :id"));
        d.paramByName(QStringLiteral("id")).setValue(idLoteEntrada);
        d.execSql();
    } catch (...) {
        baixaCancelamento(q);
        throw;
    }
    sinalizaCancelamento(q, 0);
}
