#include "painel/PainelDia.h"

#include "data/ErrosEstacao.h"

#include <QJsonArray>
#include <QSet>
#include <cmath>

namespace painel
{

namespace
{
constexpr double larguraFaixaKg = 0.05; // the weight distribution's bands: 50 g

QJsonValue dataHora(const QDateTime& t)
{
    return t.isValid() ? QJsonValue(t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))) : QJsonValue();
}

double kg(double v)
{
    return std::round(v * 1000.0) / 1000.0;
}

QJsonObject catalogoJson()
{
    QJsonObject catalogo;
    int quantidade = 0;
    const QString* const* textos = errosestacao::catalogo(quantidade);
    for (int i = 0; i < quantidade; ++i)
        catalogo.insert(textos[i]->left(10), *textos[i]);
    return catalogo;
}
} // namespace

PainelDia::PainelDia(platform::db::Connection& conexao, const Opcoes& opcoes)
    : consulta_(conexao)
    , cache_(consulta_, opcoes.ultimosRegistros)
    , opcoes_(opcoes)
{
}

QHash<qint64, Produto> PainelDia::produtosDoDia(const AgregadoDia& dia)
{
    QSet<qint64> sequenciais;
    for (const AgregadoLinha& linha : dia.linhas)
        for (auto it = linha.produtos.keyBegin(); it != linha.produtos.keyEnd(); ++it)
            sequenciais.insert(*it);
    QHash<qint64, Produto> produtos;
    for (const Produto& p : consulta_.produtos(sequenciais.values()))
        produtos.insert(p.sequencial, p);
    return produtos;
}

QJsonObject PainelDia::json(const QDate& pedida)
{
    const QDateTime agora = consulta_.agora();
    const QDate data = pedida.isValid() ? pedida : agora.date();
    const AgregadoDia dia = cache_.agregado(data, agora);
    const QHash<qint64, Produto> produtos = produtosDoDia(dia);

    // Active lines, and any line that recorded boxes that day.
    QVector<Linha> mostradas;
    QSet<qint64> ids;
    for (const Linha& linha : consulta_.linhas())
        if (linha.ativa || dia.linhas.contains(linha.id)) {
            mostradas.append(linha);
            ids.insert(linha.id);
        }
    for (auto it = dia.linhas.keyBegin(); it != dia.linhas.keyEnd(); ++it)
        if (!ids.contains(*it))
            mostradas.append(Linha { *it, QString(), QString(), false });
    QList<qint64> idsMostradas;
    for (const Linha& linha : std::as_const(mostradas))
        idsMostradas.append(linha.id);
    const auto ultimos = cache_.ultimos(data, agora, idsMostradas);

    QJsonArray linhas;
    int aceitas = 0, rejeitadas = 0, paradas = 0;
    for (const Linha& linha : std::as_const(mostradas)) {
        const AgregadoLinha agregado = dia.linhas.value(linha.id);
        const QJsonObject obj = linhaJson(linha, agregado, ultimos.value(linha.id), data, agora, produtos);
        aceitas += agregado.aceitas;
        rejeitadas += agregado.rejeitadas;
        paradas += obj.value(QLatin1String("parada")).toBool() ? 1 : 0;
        linhas.append(obj);
    }

    QJsonObject resumo;
    resumo.insert(QStringLiteral("aceitas"), aceitas);
    resumo.insert(QStringLiteral("rejeitadas"), rejeitadas);
    resumo.insert(QStringLiteral("linhas"), linhas.size());
    resumo.insert(QStringLiteral("linhas_paradas"), paradas);

    QJsonObject raiz;
    raiz.insert(QStringLiteral("data"), data.toString(Qt::ISODate));
    raiz.insert(QStringLiteral("agora"), dataHora(agora));
    raiz.insert(QStringLiteral("hoje"), data == agora.date());
    raiz.insert(QStringLiteral("parada_segundos"), opcoes_.paradaSegundos);
    raiz.insert(QStringLiteral("idioma"), opcoes_.idioma);
    raiz.insert(QStringLiteral("catalogo"), catalogoJson());
    raiz.insert(QStringLiteral("resumo"), resumo);
    raiz.insert(QStringLiteral("linhas"), linhas);
    return raiz;
}

QJsonObject PainelDia::linhaJson(const Linha& linha, const AgregadoLinha& agregado,
    const QVector<Registro>& ultimos, const QDate& data,
    const QDateTime& agora, const QHash<qint64, Produto>& produtos)
{
    QJsonObject porErro;
    for (auto it = agregado.porErro.cbegin(); it != agregado.porErro.cend(); ++it)
        porErro.insert(it.key(), it.value());
    // Slots as parallel arrays: the page charts them as they come.
    QJsonArray faixas, aceitas, rejeitadas;
    for (auto it = agregado.porFaixa.cbegin(); it != agregado.porFaixa.cend(); ++it) {
        faixas.append(it.key());
        aceitas.append(it.value().first);
        rejeitadas.append(it.value().second);
    }
    const QJsonObject por5min { { QStringLiteral("faixas"), faixas }, { QStringLiteral("aceitas"), aceitas },
        { QStringLiteral("rejeitadas"), rejeitadas } };
    const bool hoje = data == agora.date();
    QJsonValue desde;
    bool parada = false;
    if (hoje && agregado.ultimaCaixa.isValid()) {
        const qint64 segundos = std::max<qint64>(0, agregado.ultimaCaixa.secsTo(agora));
        desde = double(segundos);
        parada = segundos > opcoes_.paradaSegundos;
    }
    QJsonObject obj;
    obj.insert(QStringLiteral("id_linha_producao"), double(linha.id));
    obj.insert(QStringLiteral("descricao"), linha.descricao);
    obj.insert(QStringLiteral("fornecedor"), linha.fornecedor);
    obj.insert(QStringLiteral("aceitas"), agregado.aceitas);
    obj.insert(QStringLiteral("rejeitadas"), agregado.rejeitadas);
    obj.insert(QStringLiteral("por_erro"), porErro);
    obj.insert(QStringLiteral("ultima_caixa"), dataHora(agregado.ultimaCaixa));
    obj.insert(QStringLiteral("segundos_desde_ultima"), desde);
    obj.insert(QStringLiteral("parada"), parada);
    obj.insert(QStringLiteral("por_5min"), por5min);
    obj.insert(QStringLiteral("produtos"), produtosJson(agregado, produtos));
    obj.insert(QStringLiteral("ultimos"), ultimosJson(ultimos));
    return obj;
}

QJsonArray PainelDia::produtosJson(const AgregadoLinha& agregado, const QHash<qint64, Produto>& produtos)
{
    QJsonArray lista;
    for (auto it = agregado.produtos.cbegin(); it != agregado.produtos.cend(); ++it) {
        const PesosProduto& pesos = it.value();
        const Produto produto = produtos.value(it.key());
        // Boxes of every band from the lightest box's to the heaviest's, empty bands included.
        QJsonArray caixas;
        const int primeira = pesos.faixas.isEmpty() ? 0 : pesos.faixas.firstKey();
        const int ultima = pesos.faixas.isEmpty() ? -1 : pesos.faixas.lastKey();
        for (int f = primeira; f <= ultima; ++f)
            caixas.append(pesos.faixas.value(f));
        const QJsonObject distribuicao { { QStringLiteral("de"), kg(primeira * larguraFaixaKg) },
            { QStringLiteral("largura"), larguraFaixaKg }, { QStringLiteral("caixas"), caixas } };
        QJsonObject obj;
        obj.insert(QStringLiteral("sequencial_produto"), double(it.key()));
        obj.insert(QStringLiteral("codigo_produto"), produto.codigo);
        obj.insert(QStringLiteral("descricao"), produto.descricao);
        obj.insert(QStringLiteral("caixas"), pesos.caixas);
        obj.insert(QStringLiteral("peso_liquido_kg"), kg(pesos.somaLiquido));
        obj.insert(QStringLiteral("limite_minimo"), kg(pesos.limiteMinimo));
        obj.insert(QStringLiteral("limite_maximo"), kg(pesos.limiteMaximo));
        obj.insert(QStringLiteral("distribuicao"), distribuicao);
        obj.insert(QStringLiteral("caixas_peso_padrao"), pesos.caixasPadrao);
        if (pesos.caixasPadrao > 0) {
            obj.insert(QStringLiteral("nominal_kg"), kg(pesos.somaNominal));
            obj.insert(QStringLiteral("giveaway_kg"), kg(pesos.giveaway));
            obj.insert(QStringLiteral("giveaway_pct"),
                pesos.somaNominal > 0 ? std::round(pesos.giveaway / pesos.somaNominal * 10000.0) / 100.0 : 0.0);
        }
        lista.append(obj);
    }
    return lista;
}

QJsonArray PainelDia::ultimosJson(const QVector<Registro>& registros)
{
    QJsonArray lista;
    for (const Registro& r : registros) {
        QJsonObject obj;
        obj.insert(QStringLiteral("id_producao_automatica"), double(r.id));
        obj.insert(QStringLiteral("data_criacao"), dataHora(r.criacao));
        obj.insert(QStringLiteral("id_pre_etiqueta"), r.preEtiqueta);
        obj.insert(QStringLiteral("numero_caixa"), r.numeroCaixa);
        obj.insert(QStringLiteral("codigo_produto"), r.codigoProduto);
        obj.insert(QStringLiteral("produto"), r.produto);
        obj.insert(QStringLiteral("peso_liquido"), r.pesoLiquido.isNull() ? QJsonValue() : QJsonValue(kg(r.pesoLiquido.toDouble())));
        obj.insert(QStringLiteral("mensagem"), r.mensagem);
        obj.insert(QStringLiteral("aceita"), r.aceita);
        lista.append(obj);
    }
    return lista;
}

} // namespace painel
