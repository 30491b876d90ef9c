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

const QString ConsultaDia::mensagemAceita = QStringLiteral("Gerado Lote Entrada");

namespace
{
// The station's own boxes (label runs record theirs with origem_automatica 0) in a time range.
constexpr auto filtroPeriodo = " where pa.data_criacao >= :inicio and pa.data_criacao < :fim\n"
                               "   and pa.origem_automatica = 1\n";

ParamValues periodo(const QDateTime& inicio, const QDateTime& fim)
{
    ParamValues p;
    p.insert(QStringLiteral("INICIO"), BoundValue { ParamType::DateTime, inicio });
    p.insert(QStringLiteral("FIM"), BoundValue { ParamType::DateTime, fim });
    return p;
}

QDateTime comoDataHora(const QVariant& v)
{
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    QDateTime t = QDateTime::fromString(v.toString().left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return t.isValid() ? t : QDateTime::fromString(v.toString().left(19), Qt::ISODate);
}

QString texto(const QVariant& v)
{
    if (v.isNull())
        return {};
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
    const ResultSet r = conexao_.execute(QStringLiteral("select sysdate() as agora"));
    const QDateTime t = r.rows.isEmpty() ? QDateTime() : comoDataHora(r.rows.first().value(0));
    return t.isValid() ? t : QDateTime::currentDateTime();
}

QVector<Linha> ConsultaDia::linhas()
{
    const ResultSet r = conexao_.execute(QStringLiteral(
        "select id_linha_producao, descricao, fornecedor_esteira_automat, COALESCE(ativa, 1) as ativa\n"
        "  from kavro_pcp.linha_producao\n"
        " order by id_linha_producao"));
    QVector<Linha> linhas;
    for (const auto& row : r.rows)
        linhas.append({ qint64(row[0].toDouble()), texto(row[1]), texto(row[2]), row[3].toDouble() != 0 });
    return linhas;
}

QVector<Produto> ConsultaDia::produtos(const QList<qint64>& sequenciais)
{
    QVector<Produto> produtos;
    if (sequenciais.isEmpty())
        return produtos;
    QStringList nomes;
    ParamValues p;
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

AgregadoDia ConsultaDia::agregar(const QDateTime& inicio, const QDateTime& fim)
{
    AgregadoDia dia;
    agregarRegistros(dia, inicio, fim);
    agregarPesos(dia, inicio, fim);
    return dia;
}

void ConsultaDia::agregarRegistros(AgregadoDia& dia, const QDateTime& inicio, const QDateTime& fim)
{
    // The 5-minute slot from the record's time as text: one expression for both backends.
    const ResultSet r = conexao_.execute(
        QStringLiteral("select COALESCE(pa.id_linha_producao, 0) as linha,\n"
                       "       CAST(substr(CAST(pa.data_criacao AS text), 12, 2) AS integer) * 12\n"
                       "         + CAST(substr(CAST(pa.data_criacao AS text), 15, 2) AS integer) / 5 as faixa,\n"
                       "       CASE WHEN pa.mensagem_erro = :aceita THEN ''\n"
                       "            ELSE substr(ltrim(COALESCE(pa.mensagem_erro, '')), 1, 10) END as codigo,\n"
                       "       count(*) as registros, max(pa.data_criacao) as ultima\n"
                       "  from kavro_pcp.producao_automatica pa\n")
            + QLatin1String(filtroPeriodo) + QStringLiteral(" group by 1, 2, 3"),
        [&] {
            ParamValues p = periodo(inicio, fim);
            p.insert(QStringLiteral("ACEITA"), BoundValue { ParamType::String, mensagemAceita });
            return p;
        }());
    for (const auto& row : r.rows) {
        AgregadoLinha& linha = dia.linhas[qint64(row[0].toDouble())];
        const int faixa = int(row[1].toDouble());
        const QString codigo = texto(row[2]);
        const int registros = int(row[3].toDouble());
        auto& contagem = linha.porFaixa[faixa];
        if (codigo.isEmpty()) {
            linha.aceitas += registros;
            contagem.first += registros;
        } else {
            linha.rejeitadas += registros;
            contagem.second += registros;
            linha.porErro[codigoDe(codigo)] += registros;
        }
        const QDateTime ultima = comoDataHora(row[4]);
        if (!linha.ultimaCaixa.isValid() || ultima > linha.ultimaCaixa)
            linha.ultimaCaixa = ultima;
    }
}

void ConsultaDia::agregarPesos(AgregadoDia& dia, const QDateTime& inicio, const QDateTime& fim)
{
    // A standard-weight box is recorded at its nominal weight with the measured net weight in
    // peso_padrao_real; its limits are the product's tolerance around the nominal. Any other box
    // has the limits of its order item, else 0.7 and 1.7 times the product's gross weight.
    const ResultSet r = conexao_.execute(
        QStringLiteral(
            "select COALESCE(pa.id_linha_producao, 0) as linha, le.sequencial_produto as produto,\n"
            "       CAST(round(COALESCE(le.peso_padrao_real, le.peso) * 20 - 0.5) AS integer) as faixa_peso,\n"
            "       count(*) as caixas,\n"
            "       sum(COALESCE(le.peso_padrao_real, le.peso)) as soma_liquido,\n"
            "       sum(CASE WHEN le.peso_padrao_real IS NOT NULL THEN 1 ELSE 0 END) as caixas_padrao,\n"
            "       sum(CASE WHEN le.peso_padrao_real IS NOT NULL THEN le.peso ELSE 0 END) as soma_nominal,\n"
            "       sum(CASE WHEN le.peso_padrao_real > le.peso THEN le.peso_padrao_real - le.peso ELSE 0 END)\n"
            "         as giveaway,\n"
            "       min(CASE WHEN le.peso_padrao_real IS NOT NULL\n"
            "                THEN le.peso - COALESCE(p.variacao_peso_padrao_minimo, 0)\n"
            "                WHEN i.limite_minimo_peso > 0 THEN i.limite_minimo_peso\n"
            "                ELSE COALESCE(p.peso_bruto, 0) * 0.7 END) as limite_minimo,\n"
            "       max(CASE WHEN le.peso_padrao_real IS NOT NULL\n"
            "                THEN le.peso + COALESCE(p.variacao_peso_padrao_maximo, 0)\n"
            "                WHEN i.limite_maximo_peso > 0 THEN i.limite_maximo_peso\n"
            "                ELSE COALESCE(p.peso_bruto, 0) * 1.7 END) as limite_maximo\n"
            "  from kavro_pcp.producao_automatica pa\n"
            "  join kavro_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada\n"
            "  join kavro_ven.produto p on p.sequencial_produto = le.sequencial_produto\n"
            "  left join kavro_pcp.item_tabela_pcp i on i.id_item_tabela_pcp = le.id_item_tabela_pcp\n")
            + QLatin1String(filtroPeriodo)
            + QStringLiteral("   and pa.mensagem_erro = :aceita\n group by 1, 2, 3"),
        [&] {
            ParamValues p = periodo(inicio, fim);
            p.insert(QStringLiteral("ACEITA"), BoundValue { ParamType::String, mensagemAceita });
            return p;
        }());
    for (const auto& row : r.rows) {
        PesosProduto banda;
        banda.caixas = int(row[3].toDouble());
        banda.somaLiquido = row[4].toDouble();
        banda.caixasPadrao = int(row[5].toDouble());
        banda.somaNominal = row[6].toDouble();
        banda.giveaway = row[7].toDouble();
        banda.limiteMinimo = row[8].toDouble();
        banda.limiteMaximo = row[9].toDouble();
        banda.faixas.insert(int(row[2].toDouble()), banda.caixas);
        dia.linhas[qint64(row[0].toDouble())].produtos[qint64(row[1].toDouble())].somar(banda);
    }
}

QVector<Registro> ConsultaDia::ultimos(qint64 linha, const QDateTime& inicio, const QDateTime& fim, int quantidade)
{
    ParamValues p = periodo(inicio, fim);
    p.insert(QStringLiteral("LINHA"), BoundValue { ParamType::Integer, linha });
    p.insert(QStringLiteral("QUANTIDADE"), BoundValue { ParamType::Integer, quantidade });
    const ResultSet r = conexao_.execute(
        QStringLiteral(
            "select pa.id_producao_automatica, pa.data_criacao, pa.id_pre_etiqueta, le.numero_caixa,\n"
            "       p.codigo_produto, p.descricao, COALESCE(le.peso_padrao_real, le.peso) as peso_liquido,\n"
            "       pa.mensagem_erro\n"
            "  from kavro_pcp.producao_automatica pa\n"
            "  left join kavro_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada\n"
            "  left join kavro_pcp.pre_etiqueta pe on pe.id_pre_etiqueta = pa.id_pre_etiqueta\n"
            "  left join kavro_ven.produto p\n"
            "         on p.sequencial_produto = COALESCE(le.sequencial_produto, pe.sequencial_produto)\n")
            + QLatin1String(filtroPeriodo)
            + QStringLiteral("   and pa.id_linha_producao = :linha\n"
                             " order by pa.data_criacao desc, pa.id_producao_automatica desc\n"
                             " limit :quantidade"),
        p);
    QVector<Registro> registros;
    for (const auto& row : r.rows) {
        Registro reg;
        reg.id = qint64(row[0].toDouble());
        reg.criacao = comoDataHora(row[1]);
        reg.preEtiqueta = texto(row[2]);
        reg.numeroCaixa = texto(row[3]);
        reg.codigoProduto = texto(row[4]);
        reg.produto = texto(row[5]);
        reg.pesoLiquido = row[6].isNull() ? QVariant() : QVariant(row[6].toDouble());
        reg.mensagem = texto(row[7]);
        reg.aceita = reg.mensagem == mensagemAceita;
        registros.append(reg);
    }
    return registros;
}

} // namespace painel
