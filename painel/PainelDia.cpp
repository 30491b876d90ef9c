/*
 * Turns one day's aggregate into the JSON text of the plant view. A call of texto fixes the clock
 * and the date, takes the aggregate and the newest records from cache_, picks the lines to show
 * and writes everything in one forward pass through a single EscritorJson. The writing helpers
 * share that writer and close whatever they open, so the order of calls is the order of the
 * output. The totals across lines follow the lines because they are summed while those are
 * written.
 */
#include "painel/PainelDia.h"

#include "data/ErrosEstacao.h"

#include <QJsonDocument>
#include <QSet>
#include <cmath>

using namespace Qt::StringLiterals;

namespace painel
{

namespace
{
constexpr double larguraFaixaKg = 0.05; // the weight distribution's bands: 50 g

// Stands in for a shown line without boxes, so texto can bind a reference to something that
// outlives the loop.
const AgregadoLinha semCaixas;

// Rounds to the gram: 12.34567 becomes 12.346. It also drops binary residue, as 3 * 0.05 would
// otherwise show as 0.15000000000000002.
double kg(double v)
{
    return std::round(v * 1000.0) / 1000.0;
}

// Keys each text by its first ten characters, the length of an ERROR_nnnn code, so that a por_erro
// key of that form can be looked up here.
void catalogoJson(EscritorJson& j)
{
    int quantidade = 0;
    const QString* const* textos = errosestacao::catalogo(quantidade);
    j.abrirObjeto();
    for (int i = 0; i < quantidade; ++i)
        j.campo(textos[i]->left(10), *textos[i]);
    j.fecharObjeto();
}
} // namespace

PainelDia::PainelDia(platform::db::Connection& conexao, const Opcoes& opcoes)
    : consulta_(conexao)
    , cache_(consulta_, opcoes.ultimosRegistros)
    , opcoes_(opcoes)
{
}

// Gathers the ids in a set first: a product packed on several lines is asked for once, and one
// query serves the whole day. A product the query does not return is absent from the result, which
// produtosJson tolerates.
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

// Parses the finished text instead of building an object separately, so the two forms cannot drift
// apart.
QJsonObject PainelDia::json(const QDate& data)
{
    return QJsonDocument::fromJson(texto(data)).object();
}

QByteArray PainelDia::texto(const QDate& pedida)
{
    // Read once: the default date, the hoje flag and the idle times all derive from this value, so
    // a call running across midnight does not mix two days.
    const QDateTime agora = consulta_.agora();
    const QDate data = pedida.isValid() ? pedida : agora.date();
    const AgregadoDia dia = cache_.agregado(data, agora);
    const QHash<qint64, Produto> produtos = produtosDoDia(dia);
    const QVector<Linha> linhas = mostradas(dia);
    QList<qint64> ids;
    for (const Linha& linha : linhas)
        ids.append(linha.id);
    const auto ultimos = cache_.ultimos(data, agora, ids);

    // Starts an eighth above the last text's size, 80000 giving 90000, to spare regrowth; the
    // first call starts from 0.
    EscritorJson j(tamanhoAnterior_ + tamanhoAnterior_ / 8);
    j.abrirObjeto();
    j.campo("data"_L1, data.toString(Qt::ISODate));
    j.campo("agora"_L1, agora);
    j.campo("hoje"_L1, data == agora.date());
    j.campo("parada_segundos"_L1, opcoes_.paradaSegundos);
    j.campo("idioma"_L1, opcoes_.idioma);
    j.chave("catalogo"_L1);
    catalogoJson(j);
    j.chave("linhas"_L1);
    j.abrirLista();
    int aceitas = 0, rejeitadas = 0, paradas = 0;
    for (const Linha& linha : linhas) {
        // A line shown only because it is active has no entry in the aggregate.
        const auto achada = dia.linhas.constFind(linha.id);
        const AgregadoLinha& agregado = achada != dia.linhas.cend() ? *achada : semCaixas;
        // Writes the line as well as telling whether it is stopped, so it must run once per line
        // and between the list's opening and closing.
        paradas += linhaJson(j, linha, agregado, ultimos.value(linha.id), data, agora, produtos) ? 1 : 0;
        aceitas += agregado.aceitas;
        rejeitadas += agregado.rejeitadas;
    }
    j.fecharLista();
    j.chave("resumo"_L1);
    j.abrirObjeto();
    j.campo("aceitas"_L1, aceitas);
    j.campo("rejeitadas"_L1, rejeitadas);
    j.campo("linhas"_L1, int(linhas.size()));
    j.campo("linhas_paradas"_L1, paradas);
    j.fecharObjeto();
    j.fecharObjeto();
    // Written on every call without a lock: calls on one object must not overlap.
    tamanhoAnterior_ = j.texto().size();
    return j.texto();
}

// Active lines, and any line that recorded boxes that day.
QVector<Linha> PainelDia::mostradas(const AgregadoDia& dia)
{
    QVector<Linha> mostradas;
    QSet<qint64> ids;
    for (const Linha& linha : consulta_.linhas())
        if (linha.ativa || dia.linhas.contains(linha.id)) {
            mostradas.append(linha);
            ids.insert(linha.id);
        }
    // Boxes may name a line that the query did not return. It is still shown, with its id and
    // blank texts, so that its counts reach the summary.
    for (auto it = dia.linhas.keyBegin(); it != dia.linhas.keyEnd(); ++it)
        if (!ids.contains(*it))
            mostradas.append(Linha { *it, QString(), QString(), false });
    return mostradas;
}

bool PainelDia::linhaJson(EscritorJson& j, const Linha& linha, const AgregadoLinha& agregado,
    const QVector<Registro>& ultimos, const QDate& data, const QDateTime& agora, const QHash<qint64, Produto>& produtos)
{
    const bool hoje = data == agora.date();
    bool parada = false;
    j.abrirObjeto();
    j.campo("id_linha_producao"_L1, linha.id);
    j.campo("descricao"_L1, linha.descricao);
    j.campo("fornecedor"_L1, linha.fornecedor);
    j.campo("aceitas"_L1, agregado.aceitas);
    j.campo("rejeitadas"_L1, agregado.rejeitadas);
    j.chave("por_erro"_L1);
    j.abrirObjeto();
    for (auto it = agregado.porErro.cbegin(); it != agregado.porErro.cend(); ++it)
        j.campo(it.key(), it.value());
    j.fecharObjeto();
    j.campo("ultima_caixa"_L1, agregado.ultimaCaixa);
    j.chave("segundos_desde_ultima"_L1);
    // Idle time has a meaning only for today; on another day, or with no box yet, it is null and
    // the line is not stopped.
    if (hoje && agregado.ultimaCaixa.isValid()) {
        // A last box stamped 2 s ahead of the clock gives 0, not -2.
        const qint64 segundos = std::max<qint64>(0, agregado.ultimaCaixa.secsTo(agora));
        j.valor(segundos);
        // Strictly greater: with a limit of 300, 300 s still runs and 301 s is stopped.
        parada = segundos > opcoes_.paradaSegundos;
    } else {
        j.nulo();
    }
    j.campo("parada"_L1, parada);
    // Slots as parallel arrays: the page charts them as they come.
    j.chave("por_5min"_L1);
    j.abrirObjeto();
    // Each call walks the same map in the same order, so index i means the same slot in all three
    // arrays. A change that filters one series must filter the others alike.
    const auto serie = [&](QLatin1StringView nome, auto valorDe) {
        j.chave(nome);
        j.abrirLista();
        for (auto it = agregado.porFaixa.cbegin(); it != agregado.porFaixa.cend(); ++it)
            j.valor(valorDe(it));
        j.fecharLista();
    };
    serie("faixas"_L1, [](auto it) { return it.key(); });
    serie("aceitas"_L1, [](auto it) { return it.value().first; });
    serie("rejeitadas"_L1, [](auto it) { return it.value().second; });
    j.fecharObjeto();
    j.chave("produtos"_L1);
    produtosJson(j, agregado, produtos);
    j.chave("ultimos"_L1);
    ultimosJson(j, ultimos);
    j.fecharObjeto();
    return parada;
}

void PainelDia::produtosJson(EscritorJson& j, const AgregadoLinha& agregado, const QHash<qint64, Produto>& produtos)
{
    j.abrirLista();
    for (auto it = agregado.produtos.cbegin(); it != agregado.produtos.cend(); ++it) {
        const PesosProduto& pesos = it.value();
        // An unknown product gives a default Produto: its weights are still written, under the
        // sequential number.
        const Produto produto = produtos.value(it.key());
        j.abrirObjeto();
        j.campo("sequencial_produto"_L1, it.key());
        j.campo("codigo_produto"_L1, produto.codigo);
        j.campo("descricao"_L1, produto.descricao);
        j.campo("caixas"_L1, pesos.caixas);
        j.campo("peso_liquido_kg"_L1, kg(pesos.somaLiquido));
        j.campo("limite_minimo"_L1, kg(pesos.limiteMinimo));
        j.campo("limite_maximo"_L1, kg(pesos.limiteMaximo));
        // Boxes of every band from the lightest box's to the heaviest's, empty bands included.
        const int primeira = pesos.faixas.isEmpty() ? 0 : pesos.faixas.firstKey();
        // With no bands the range is 0 to -1, so the loop below writes an empty list.
        const int ultima = pesos.faixas.isEmpty() ? -1 : pesos.faixas.lastKey();
        j.chave("distribuicao"_L1);
        j.abrirObjeto();
        // Bands 200 and 202 with 4 and 1 boxes give de 10, largura 0.05 and caixas [4, 0, 1]: a
        // band's start is its index times the width.
        j.campo("de"_L1, kg(primeira * larguraFaixaKg));
        j.campo("largura"_L1, larguraFaixaKg);
        j.chave("caixas"_L1);
        j.abrirLista();
        for (int f = primeira; f <= ultima; ++f)
            j.valor(pesos.faixas.value(f));
        j.fecharLista();
        j.fecharObjeto();
        j.campo("caixas_peso_padrao"_L1, pesos.caixasPadrao);
        // Without boxes of standard weight the three giveaway fields are left out, not written as
        // 0.
        if (pesos.caixasPadrao > 0) {
            j.campo("nominal_kg"_L1, kg(pesos.somaNominal));
            j.campo("giveaway_kg"_L1, kg(pesos.giveaway));
            // Scaling by 10000 before rounding keeps two decimals of the percentage: 1.234 kg over
            // 100 kg gives 123.4, then 123, then 1.23. A nominal sum of 0 gives 0 instead of a
            // division by zero.
            j.campo("giveaway_pct"_L1,
                pesos.somaNominal > 0 ? std::round(pesos.giveaway / pesos.somaNominal * 10000.0) / 100.0 : 0.0);
        }
        j.fecharObjeto();
    }
    j.fecharLista();
}

void PainelDia::ultimosJson(EscritorJson& j, const QVector<Registro>& registros)
{
    j.abrirLista();
    for (const Registro& r : registros) {
        j.abrirObjeto();
        j.campo("id_producao_automatica"_L1, r.id);
        j.campo("data_criacao"_L1, r.criacao);
        j.campo("id_pre_etiqueta"_L1, r.preEtiqueta);
        j.campo("numero_caixa"_L1, r.numeroCaixa);
        j.campo("codigo_produto"_L1, r.codigoProduto);
        j.campo("produto"_L1, r.produto);
        // A missing weight is written as null, to keep it apart from a weight of 0.
        j.chave("peso_liquido"_L1);
        if (r.pesoLiquido.isNull())
            j.nulo();
        else
            j.valor(kg(r.pesoLiquido.toDouble()));
        j.campo("mensagem"_L1, r.mensagem);
        j.campo("aceita"_L1, r.aceita);
        j.fecharObjeto();
    }
    j.fecharLista();
}

} // namespace painel
