#include "labels/GeraNumeroCaixa.h"

#include "labels/LogEtiqueta.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Savepoint.h"

#include <cmath>
#include <exception>

using platform::db::Query;

namespace
{

// The number, the company's format and the line's factory code in one statement: the sequence is
// read once whatever the parameter rows hold, and a box makes one round trip for its number.
QString numeroComFabrica(double idLinhaProducao, QString& codigoFabrica, bool& fabricaLida, bool& imprimeEmpresa,
    const QString& alias)
{
    Query q(alias);
    q.setSql(QStringLiteral(
        "SELECT n.numero, p.formato_numero_caixa, p.imprime_empresa,\n"
        "       (SELECT l.codigo_fabrica FROM kavro_pcp.linha_producao l\n"
        "         WHERE l.id_linha_producao = :id_linha_producao) AS codigo_fabrica\n"
        "FROM (SELECT nextval('kavro_pcp.sq_numero_caixa') AS numero) n\n"
        "LEFT JOIN (SELECT p.formato_numero_caixa, p.imprime_empresa\n"
        "             FROM kavro_pcp.parametro_numero_etiqueta p\n"
        "             JOIN kavro_fis.empresa e ON e.codigo_empresa = p.codigo_empresa\n"
        "            WHERE p.codigo_empresa = (SELECT l.codigo_empresa FROM kavro_pcp.linha_producao l\n"
        "                                       WHERE l.id_linha_producao = :id_linha_producao)\n"
        "            LIMIT 1) p ON 1 = 1"));
    q.paramByName(QStringLiteral("id_linha_producao")).setAsFloat(idLinhaProducao);
    q.open();
    codigoFabrica = q.fieldByName(QStringLiteral("codigo_fabrica")).asString();
    fabricaLida = true;
    const double n = q.fieldByName(QStringLiteral("numero")).asFloat();
    QString mascara = q.fieldByName(QStringLiteral("formato_numero_caixa")).asString();
    if (mascara.isEmpty())
        mascara = QStringLiteral("00000000");
    QString numero = FormataNumeroMascara(qRound64(n), mascara);
    imprimeEmpresa = q.fieldByName(QStringLiteral("imprime_empresa")).asInteger() == 1;
    if (imprimeEmpresa) {
        const double fabrica = platform::Format::instance().strToFloat(codigoFabrica);
        numero += FormataNumeroMascara(qRound64(fabrica), QStringLiteral("000"));
    }
    return numero;
}

} // namespace

QString FormataNumeroMascara(qint64 numero, const QString& mascara)
{
    const QString digitos = QString::number(std::llabs(numero));
    const qsizetype lugares = mascara.count(QLatin1Char('0')) + mascara.count(QLatin1Char('#'));
    QString saida;
    qsizetype proximo = digitos.size() - 1; // filled from the right
    qsizetype lugar = lugares;
    for (qsizetype i = mascara.size() - 1; i >= 0; --i) {
        const QChar c = mascara.at(i);
        if (c != QLatin1Char('0') && c != QLatin1Char('#')) {
            saida.prepend(c);
            continue;
        }
        --lugar;
        if (lugar == 0 && proximo >= 0) { // the first digit place takes every digit left over
            saida.prepend(digitos.left(proximo + 1));
            proximo = -1;
        } else if (proximo >= 0) {
            saida.prepend(digitos.at(proximo--));
        } else if (c == QLatin1Char('0')) {
            saida.prepend(QLatin1Char('0'));
        }
    }
    if (lugares == 0)
        saida += digitos;
    return numero < 0 ? QLatin1Char('-') + saida : saida;
}

QString GeraNumeroCaixa(double idLinhaProducao, QString& codigoFabrica, CodigoFabricaSeFalhar seFalhar,
    const QString& alias, std::optional<bool>* imprimeEmpresa)
{
    // A step that may fail on its own without failing a box's unit that calls it.
    bool fabricaLida = false;
    try {
        platform::db::Savepoint passo(alias);
        bool imprime = false;
        QString numero = numeroComFabrica(idLinhaProducao, codigoFabrica, fabricaLida, imprime, alias);
        passo.release();
        if (imprimeEmpresa)
            *imprimeEmpresa = imprime;
        return numero;
    } catch (const std::exception& e) {
        // The box's unit went with its session: worked on, it would only meet the dead unit again.
        if (platform::db::DbError::endsUnit(e))
            throw;
        qCWarning(lcEtiqueta) << "box number of line" << idLinhaProducao << "not generated:" << e.what();
        if (!fabricaLida && seFalhar == CodigoFabricaSeFalhar::Limpa)
            codigoFabrica.clear();
        return {};
    }
}
