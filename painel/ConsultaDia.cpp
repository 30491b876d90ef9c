/*
 * Runs the SQL behind a plant view and turns result rows into plain structures. Day summaries go
 * through resumo(), which builds one filter and one parameter set, then runs three statements that
 * fill the same ResumoDia. Record lists go through registros(), which takes the FROM source and
 * the tail of the statement as text, so that the latest-per-line and whole-period queries share
 * one column list and one row mapping. Columns are read by position, so a select list and the code
 * that reads it have to change together. The statements share the one connection held by
 * reference, which must outlive this object.
 */
#include "painel/ConsultaDia.h"

#include "platform/db/Connection.h"

#include <QRegularExpression>

using platform::db::BoundValue;
using platform::db::Connection;
using platform::db::ParamType;
using platform::db::ParamValues;
using platform::db::ResultSet;

namespace painel
{

// registros() compares a record's message with this text for exact equality, so a difference in
// case or spacing makes the record count as not accepted.
const QString ConsultaDia::mensagemAceita = QStringLiteral("Gerado Lote Entrada");

namespace
{
// The station's own boxes (label runs record theirs with origem_automatica 0) in a time range.
constexpr auto filtroPeriodo = " where pa.data_criacao >= :inicio and pa.data_criacao < :fim\n"
                               "   and pa.origem_automatica = 1\n";

// A line's newest first.
constexpr auto maisNovosPrimeiro
    = " order by pa.id_linha_producao desc, pa.data_criacao desc, pa.id_producao_automatica desc\n";

// Bounds for filtroPeriodo. Keys are upper case while the placeholders in the SQL are lower case
// (INICIO for :inicio), a pairing kept by every statement here. The start is included and the end
// is not, so adjoining ranges never share a record.
ParamValues intervalo(const QDateTime& inicio, const QDateTime& fim)
{
    ParamValues p;
    p.insert(QStringLiteral("INICIO"), BoundValue { ParamType::DateTime, inicio });
    p.insert(QStringLiteral("FIM"), BoundValue { ParamType::DateTime, fim });
    return p;
}

// "yyyy-MM-dd HH:mm:ss" read by position: QDateTime::fromString costs microseconds a call, and
// a page shows thousands of times.
QDateTime comoDataHora(const QVariant& v)
{
    // A null column becomes an invalid QDateTime, which callers can test with isValid().
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    const QString t = v.toString();
    const auto campo = [&](int de, int n) { return QStringView(t).mid(de, n).toInt(); };
    if (t.size() >= 19) {
        // "2024-03-05 07:08:09" gives 2024, 3, 5 and 7, 8, 9. The character at position 10 is not
        // looked at, so a space and a 'T' both work. A date part that is not a number reads as 0,
        // which makes the date invalid and leads to the slower parse below.
        const QDateTime lido(QDate(campo(0, 4), campo(5, 2), campo(8, 2)), QTime(campo(11, 2), campo(14, 2), campo(17, 2)));
        if (lido.isValid())
            return lido;
    }
    // Also takes text too short for the positions above, such as a date alone; anything after the
    // seconds is cut off.
    return QDateTime::fromString(t.left(19), Qt::ISODate);
}

QString texto(const QVariant& v)
{
    if (v.isNull())
        return {};
    // A whole number held as a double is printed through an integer, so a code that arrives as
    // 1234567.0 reads "1234567", with no fraction or exponent.
    if (v.metaType().id() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d == qint64(d))
            return QString::number(qint64(d));
    }
    return v.toString();
}

// "ERROR_nnnn" when the message starts with a catalogue code, "OUTRO" for anything else.
QString codigoDe(const QString& inicioMensagem)
{
    // Anchored at both ends: "ERROR_0042" is kept, while "ERROR_42" or a code followed by more
    // text becomes OUTRO. Being static, the expression is built once.
    static const QRegularExpression codigo(QStringLiteral("^ERROR_\\d{4}$"));
    return codigo.match(inicioMensagem).hasMatch() ? inicioMensagem : QStringLiteral("OUTRO");
}
} // namespace

ConsultaDia::ConsultaDia(Connection& conexao)
    : conexao_(conexao)
{
}

QDateTime ConsultaDia::agora()
{
    // When the server returns no row or a time that can't be read, this machine's clock stands in,
    // so the result is always a valid time. A failure thrown by the statement itself is not caught
    // here.
    const ResultSet r = conexao_.execute(QStringLiteral("select sysdate() as agora"));
    const QDateTime t = r.rows.isEmpty() ? QDateTime() : comoDataHora(r.rows.first().value(0));
    return t.isValid() ? t : QDateTime::currentDateTime();
}

QVector<Linha> ConsultaDia::linhas()
{
    // A line whose ativa is null counts as active.
    const ResultSet r = conexao_.execute(QStringLiteral(
        "select id_linha_producao, descricao, fornecedor_esteira_automat, COALESCE(ativa, 1) as ativa\n"
        "  from kavro_pcp.linha_producao\n"
        " order by id_linha_producao"));
    QVector<Linha> linhas;
    for (const auto& row : r.rows)
        linhas.append({ qint64(row[0].toDouble()), texto(row[1]), texto(row[2]), row[3].toDouble() != 0 });
    return linhas;
}

// Looks up the given products in one statement. Ids with no product are simply absent from the
// result, and the rows come in no promised order, so callers have to match them by sequencial.
QVector<Produto> ConsultaDia::produtos(const QList<qint64>& sequenciais)
{
    QVector<Produto> produtos;
    // An empty list would produce "in ()", which is not valid SQL.
    if (sequenciais.isEmpty())
        return produtos;
    QStringList nomes;
    ParamValues p;
    // One placeholder per id: for the ids 10 and 25 the list becomes ":p0, :p1", with P0 = 10 and
    // P1 = 25. The values are bound, never written into the statement.
    for (int i = 0; i < sequenciais.size(); ++i) {
        nomes.append(QStringLiteral(":p%1").arg(i));
        p.insert(QStringLiteral("P%1").arg(i), BoundValue { ParamType::Integer, sequenciais[i] });
    }
    const ResultSet r = conexao_.execute(
        QStringLiteral("select sequencial_produto, codigo_produto, descricao from kavro_ven.produto\n"
                       " where sequencial_produto in (%1)")
            .arg(nomes.join(QStringLiteral(", "))),
        p);
    for (const auto& row : r.rows)
        produtos.append({ qint64(row[0].toDouble()), texto(row[1]), texto(row[2]) });
    return produtos;
}

AgregadoDia ConsultaDia::resumo(const QDate& dia)
{
    // Starts from an empty ResumoDia and passes a null moment, so the whole day is read and
    // nothing from an earlier call is mixed in.
    ResumoDia linhas;
    resumo(dia, {}, linhas);
    return linhas.agregado();
}

void ConsultaDia::resumo(const QDate& dia, const QDateTime& desde, ResumoDia& destino)
{
    // The parameter set and filter are built once for the statements below. The filter names its
    // columns through the alias r, so a statement that appends it must give its summary table that
    // alias.
    ParamValues chave;
    chave.insert(QStringLiteral("DIA"), BoundValue { ParamType::DateTime, dia.startOfDay() });
    QString filtro = QStringLiteral(" where r.dia = :dia");
    if (desde.isValid()) {
        filtro += QStringLiteral(" and r.alterado >= :desde");
        chave.insert(QStringLiteral("DESDE"), BoundValue { ParamType::DateTime, desde });
    }
    // Codes take no filter: they are read again in full even when only changes since a moment are
    // wanted. Slots and weights are limited to the rows changed since then.
    resumirCodigos(destino, chave);
    resumirFaixas(destino, filtro, chave);
    resumirPesos(destino, filtro, chave);
}

void ConsultaDia::resumirCodigos(ResumoDia& destino, const ParamValues& chave)
{
    const ResultSet r = conexao_.execute(
        QStringLiteral("select id_linha_producao, codigo, registros from kavro_pcp.resumo_producao_codigo\n"
                       " where dia = :dia and registros <> 0"),
        chave);
    // Different messages on a line can fold into the same key, hence the sum: two free texts with
    // 4 and 2 records become one OUTRO with 6. An empty code keeps its own empty key. Because rows
    // with a zero count are not selected, the table is built whole and handed over in one call.
    QHash<QPair<qint64, QString>, int> codigos;
    for (const auto& row : r.rows) {
        const QString codigo = texto(row[1]);
        codigos[{ qint64(row[0].toDouble()), codigo.isEmpty() ? codigo : codigoDe(codigo) }] += int(row[2].toDouble());
    }
    destino.trocarCodigos(std::move(codigos));
}

void ConsultaDia::resumirFaixas(ResumoDia& destino, const QString& filtro, const ParamValues& chave)
{
    const ResultSet r = conexao_.execute(
        // The time as ISO text, which the session leaves as text: made a time, thousands cost
        // milliseconds, and only each line's newest is wanted.
        QStringLiteral("select r.id_linha_producao, r.faixa, r.aceitas, r.rejeitadas,\n"
                       "       replace(CAST(r.ultima AS text), ' ', 'T')\n"
                       "  from kavro_pcp.resumo_producao_faixa r")
            + filtro,
        chave);
    // The time stays text all the way: "2024-03-05 07:08:09" arrives as "2024-03-05T07:08:09".
    for (const auto& row : r.rows)
        destino.guardarFaixa(qint64(row[0].toDouble()), int(row[1].toDouble()),
            { int(row[2].toDouble()), int(row[3].toDouble()), texto(row[4]) });
}

// Reads the weight rows and works out the limits in SQL. A standard box of nominal 18 with
// tolerances 0.2 and 0.3 gets 17.8 to 18.3. Another box whose order item has no limits above zero,
// and whose product weighs 20 gross, gets 14 to 34. The lower and upper limits are chosen
// separately, so one may come from the order item and the other from the product. A row without a
// matching product is dropped by the inner join; one without an order item is kept.
void ConsultaDia::resumirPesos(ResumoDia& destino, const QString& filtro, const ParamValues& chave)
{
    // A standard-weight box is recorded at its nominal weight with the measured net weight in
    // peso_padrao_real; its limits are the product's tolerance around the nominal. Any other box
    // has the limits of its order item, else 0.7 and 1.7 times the product's gross weight.
    const ResultSet r = conexao_.execute(
        QStringLiteral(
            "select r.id_linha_producao, r.sequencial_produto, r.faixa_peso, r.caixas, r.soma_liquido,\n"
            "       r.padrao * r.caixas as caixas_padrao, r.soma_nominal, r.giveaway,\n"
            "       CASE WHEN r.padrao = 1 THEN r.nominal - COALESCE(p.variacao_peso_padrao_minimo, 0)\n"
            "            WHEN i.limite_minimo_peso > 0 THEN i.limite_minimo_peso\n"
            "            ELSE COALESCE(p.peso_bruto, 0) * 0.7 END as limite_minimo,\n"
            "       CASE WHEN r.padrao = 1 THEN r.nominal + COALESCE(p.variacao_peso_padrao_maximo, 0)\n"
            "            WHEN i.limite_maximo_peso > 0 THEN i.limite_maximo_peso\n"
            "            ELSE COALESCE(p.peso_bruto, 0) * 1.7 END as limite_maximo,\n"
            "       r.padrao, r.nominal, r.id_item_tabela_pcp\n"
            "  from kavro_pcp.resumo_producao_peso r\n"
            "  join kavro_ven.produto p on p.sequencial_produto = r.sequencial_produto\n"
            "  left join kavro_pcp.item_tabela_pcp i on i.id_item_tabela_pcp = r.id_item_tabela_pcp\n")
            + filtro,
        chave);
    for (const auto& row : r.rows) {
        // The standard flag, nominal weight and order item (columns 10 to 12) decide the limits,
        // so they belong to the key: without them, boxes with different limits would fall under
        // the same entry. A null order item reads as 0.
        const ResumoDia::ChavePeso chavePeso { qint64(row[0].toDouble()), qint64(row[1].toDouble()),
            int(row[2].toDouble()), int(row[10].toDouble()), row[11].toDouble(), qint64(row[12].toDouble()) };
        PesosProduto banda;
        banda.caixas = int(row[3].toDouble());
        banda.somaLiquido = row[4].toDouble();
        // The flag times the count: all of the row's boxes when padrao is 1, none when it is 0.
        banda.caixasPadrao = int(row[5].toDouble());
        banda.somaNominal = row[6].toDouble();
        banda.giveaway = row[7].toDouble();
        banda.limiteMinimo = row[8].toDouble();
        banda.limiteMaximo = row[9].toDouble();
        // A row covers a single weight band, so its distribution has one entry holding all its
        // boxes.
        banda.faixas.insert(chavePeso.faixa, banda.caixas);
        destino.guardarPeso(chavePeso, banda);
    }
}

// Picks the query plan by backend. The results differ in one way: the loop stores an empty list
// for a line without records, while ultimosJuntos() leaves that line out.
QHash<qint64, QVector<Registro>> ConsultaDia::ultimos(
    const QList<qint64>& linhas, const QDateTime& inicio, const QDateTime& fim, int quantidade)
{
    ParamValues p = intervalo(inicio, fim);
    p.insert(QStringLiteral("QUANTIDADE"), BoundValue { ParamType::Integer, quantidade });
    if (conexao_.backend() == Connection::Backend::Postgres)
        return ultimosJuntos(linhas, p);
    // In process, a statement a line costs no round trip.
    QHash<qint64, QVector<Registro>> porLinha;
    // The same parameter set serves each turn, with only LINHA set anew.
    for (qint64 linha : linhas) {
        p.insert(QStringLiteral("LINHA"), BoundValue { ParamType::Integer, linha });
        porLinha.insert(linha,
            registros(QStringLiteral("kavro_pcp.producao_automatica pa\n"),
                QLatin1String(filtroPeriodo) + QStringLiteral("   and pa.id_linha_producao = :linha\n")
                    + QLatin1String(maisNovosPrimeiro) + QStringLiteral(" limit :quantidade"),
                p));
    }
    return porLinha;
}

// One statement for every line. The range is written on (line, time) as well, which only that
// index can carry: read backwards by time alone, a line stopped since the morning would be looked
// for among every later record of the other lines.
QHash<qint64, QVector<Registro>> ConsultaDia::ultimosJuntos(const QList<qint64>& linhas, ParamValues parametros)
{
    QStringList ids;
    for (qint64 linha : linhas)
        ids.append(QString::number(linha));
    parametros.insert(QStringLiteral("LINHAS"), BoundValue { ParamType::String, ids.join(u',') });
    // The limit sits inside the lateral subquery, so it counts per line and not over the whole
    // result. The subquery is again called pa, the alias that registros() expects in its joins and
    // columns.
    const QString porLinhas
        = QStringLiteral("unnest(CAST(string_to_array(:linhas, ',') AS numeric[])) l(id)\n"
                         "  cross join lateral (select * from kavro_pcp.producao_automatica pa\n")
        + QLatin1String(filtroPeriodo)
        + QStringLiteral("   and pa.id_linha_producao = l.id\n"
                         "   and (pa.id_linha_producao, pa.data_criacao) >= (l.id, :inicio)\n"
                         "   and (pa.id_linha_producao, pa.data_criacao) < (l.id, :fim)\n")
        + QLatin1String(maisNovosPrimeiro) + QStringLiteral(" limit :quantidade) pa\n");
    QHash<qint64, QVector<Registro>> porLinha;
    // The order is given again outside because joins don't promise to keep the subquery's.
    // Appending in row order then leaves each line's list newest first.
    for (Registro& r : registros(porLinhas, QLatin1String(maisNovosPrimeiro), parametros))
        porLinha[r.linha].append(std::move(r));
    return porLinha;
}

// Unlike the latest-per-line queries, this orders by time across lines, with the id settling equal
// times, and sets no limit on the number of records.
QVector<Registro> ConsultaDia::periodo(const QDateTime& inicio, const QDateTime& fim)
{
    return registros(QStringLiteral("kavro_pcp.producao_automatica pa\n"),
        QLatin1String(filtroPeriodo) + QStringLiteral(" order by pa.data_criacao desc, pa.id_producao_automatica desc"),
        intervalo(inicio, fim));
}

// The records of `origem` (aliased pa) with their box, product and net weight.
QVector<Registro> ConsultaDia::registros(const QString& origem, const QString& filtro, const ParamValues& parametros)
{
    // origem must end in white space, since the joins are appended straight after it. They are
    // left joins, so a record without a box or label still appears. The product comes from the lot
    // entry, else from the pre-label; the weight is the measured net when there is one, else the
    // recorded weight.
    const ResultSet r = conexao_.execute(
        QStringLiteral(
            "select pa.id_producao_automatica, COALESCE(pa.id_linha_producao, 0) as linha, pa.data_criacao,\n"
            "       pa.id_pre_etiqueta, le.numero_caixa, p.codigo_produto, p.descricao,\n"
            "       COALESCE(le.peso_padrao_real, le.peso) as peso_liquido, pa.mensagem_erro\n"
            "  from ")
            + origem
            + QStringLiteral(
                "  left join kavro_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada\n"
                "  left join kavro_pcp.pre_etiqueta pe on pe.id_pre_etiqueta = pa.id_pre_etiqueta\n"
                "  left join kavro_ven.produto p\n"
                "         on p.sequencial_produto = COALESCE(le.sequencial_produto, pe.sequencial_produto)\n")
            + filtro,
        parametros);
    QVector<Registro> registros;
    registros.reserve(r.rows.size());
    for (const auto& row : r.rows) {
        Registro reg;
        reg.id = qint64(row[0].toDouble());
        reg.linha = qint64(row[1].toDouble());
        reg.criacao = comoDataHora(row[2]);
        reg.preEtiqueta = texto(row[3]);
        reg.numeroCaixa = texto(row[4]);
        reg.codigoProduto = texto(row[5]);
        reg.produto = texto(row[6]);
        reg.pesoLiquido = row[7].isNull() ? QVariant() : QVariant(row[7].toDouble());
        reg.mensagem = texto(row[8]);
        reg.aceita = reg.mensagem == mensagemAceita;
        registros.append(reg);
    }
    return registros;
}

} // namespace painel
