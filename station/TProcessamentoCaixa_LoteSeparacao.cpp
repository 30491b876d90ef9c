#include "data/U_KAVRO.h"
#include "platform/Format.h"
#include "station/CamposQuery.h"
#include "station/OrdemTravas.h"
#include "data/ErrosEstacao.h"
#include "station/TProcessamentoCaixa.h"

#include <QLocale>
#include <cmath>
#include <utility>

using platform::db::Query;
using namespace camposquery;
using namespace errosestacao;

namespace
{

// "#,##0.00" with the process's separators.
QString formataPeso(double valor)
{
    const auto& f = platform::Format::instance();
    QString s = QLocale::c().toString(std::fabs(valor), 'f', 2);
    QString inteiro = s.section(u'.', 0, 0);
    for (int i = inteiro.size() - 3; i > 0; i -= 3)
        inteiro.insert(i, f.thousandSeparator());
    return (valor < 0 ? QStringLiteral("-") : QString()) + inteiro + f.decimalSeparator()
        + s.section(u'.', 1, 1);
}

// The day's pre-labels with a lot of the box's product (and order, 0 = any), `x` their alias:
// those of an order item sold to a destination.
QString preEtiquetasDoDia(const QString& x)
{
    return QStringLiteral(
        "  join kavro_pcp.item_tabela_pcp %1i on %1i.id_tabela_pcp = %1.id_tabela_pcp\n"
        "                                  and %1i.sequencial_produto = %1.sequencial_produto\n"
        "  join kavro_ven.ordem_venda %1ov on %1ov.id_ordem_venda = %1i.id_ordem_venda\n"
        "  join kavro_pec.destino_abate %1d on %1d.id_destino_abate = %1ov.id_destino_abate\n"
        // The unary plus keeps SQLite off the product's day index: the lot or the pre-label bounds the read.
        " where +%1.sequencial_produto = :SEQUENCIAL_PRODUTO\n"
        "   and (CAST(:ID_TABELA_PCP AS numeric) = 0 or %1.id_tabela_pcp = :ID_TABELA_PCP)\n"
        "   and %1.data_criacao >= :DATA_PRODUCAO and %1.data_criacao < :DATA_SEGUINTE\n")
        .arg(x);
}

// The pre-label's row with its lot's figures over the rows `restricao` keeps: only the columns the
// lot separation reads.
QString preEtiquetaComLote(const QString& restricao)
{
    return QStringLiteral(
               "select T.data_criacao, T.amostra_automatica, T.data_separacao_amostra, T.user_separacao_amostra,\n"
               "       sum(T.peso_liquido) over (partition by T.id_lote_separacao) as total_peso_liquido,\n"
               "       max(T.sequencia_etiqueta) over (partition by T.id_lote_separacao) as ultima_sequencia,\n"
               "       round(sum(T.peso_liquido) over (partition by T.id_lote_separacao)\n"
               "             / count(*) over (partition by T.id_lote_separacao), 2) as media_peso_liquido\n"
               "  from kavro_pcp.pre_etiqueta T\n"
               "  join kavro_pcp.lote_separacao S on S.id_lote_separacao = T.id_lote_separacao\n")
        + preEtiquetasDoDia(QStringLiteral("T")) + restricao
        + QStringLiteral(" order by S.sequencia_lote desc, T.sequencia_etiqueta desc\n limit 1");
}

// The newest lot among the day's pre-labels of the box's order: a pre-label joins a lot of its
// product and production day, so the day's lots of the product are walked from the newest until
// one holds such a pre-label (the current lot, but for a lot another order opened meanwhile), and
// only that lot's pre-labels are read. A tie on the lot's sequence keeps both lots, as the whole
// day's rows would.
QString sqlPreEtiquetaDoLote()
{
    return preEtiquetaComLote(QStringLiteral(
        "   and T.id_lote_separacao in (\n"
        "       select L.id_lote_separacao from kavro_pcp.lote_separacao L\n"
        "        where L.data_lote = :DATA_LOTE and L.sequencial_produto = :SEQUENCIAL_PRODUTO\n"
        "          and L.sequencia_lote = (\n"
        "              select N.sequencia_lote from kavro_pcp.lote_separacao N\n"
        "               where N.data_lote = :DATA_LOTE and N.sequencial_produto = :SEQUENCIAL_PRODUTO\n"
        "                 and exists (select 1 from kavro_pcp.pre_etiqueta X\n")
        + preEtiquetasDoDia(QStringLiteral("X"))
        + QStringLiteral("                    and X.id_lote_separacao = N.id_lote_separacao)\n"
                         "               order by N.sequencia_lote desc limit 1))\n"));
}

// The box's own pre-label, with its lot's figures over itself.
QString sqlPreEtiquetaDaCaixa()
{
    return preEtiquetaComLote(QStringLiteral("   and T.id_pre_etiqueta = :ID_PRE_ETIQUETA\n"));
}

} // namespace

void TProcessamentoCaixa::CriaQuerysLote()
{
    Q_DestinoOP.setSql(QStringLiteral(
        "select d.id_destino_abate, d.sigla, d.utiliza_separacao_lote, d.qtde_maxima_kg_lote, "
        "d.formatacao_lote,\n"
        "       d.tempo_parada_lote, d.coleta_primeira_caixa_lote, d.coleta_aleatoria_caixa_lote,\n"
        "       d.qtde_caixa_coleta_lote, d.coleta_ultima_caixa_lote, d.utiliza_coleta_lote, t.id_familia,\n"
        "       case when i.tipo_unidade_medida = 'P' then i.quantidade_produzir\n"
        "            else i.quantidade_produzir * p.peso_liquido end as quantidade_produzir,\n"
        "       d.controle_lote_por_op, p.peso_liquido as peso_liquido_produto\n"
        "  from kavro_pcp.tabela_pcp t\n"
        "  join kavro_pcp.item_tabela_pcp i on i.id_tabela_pcp = t.id_tabela_pcp\n"
        "                                  and i.sequencial_produto = :sequencial_produto\n"
        "  join kavro_ven.produto p on p.sequencial_produto = i.sequencial_produto\n"
        "  join kavro_ven.ordem_venda ov on ov.id_ordem_venda = i.id_ordem_venda\n"
        "  join kavro_pec.destino_abate d on d.id_destino_abate = ov.id_destino_abate\n"
        " where t.id_tabela_pcp = :id_tabela_pcp"));
    // A lot's day is the production date as the station stores it: compared as equal, the day's
    // lots of the product are reached through the index, not by walking the day's lots.
    Q_LoteSeparacao.setSql(
        QStringLiteral("select l.* from kavro_pcp.lote_separacao l\n"
                       " where l.id_lote_separacao = case when CAST(:id_lote_separacao AS numeric) = 0 then\n"
                       "         (select max(l2.id_lote_separacao) from kavro_pcp.lote_separacao l2\n"
                       "           where l2.data_lote = :data_producao\n"
                       "             and l2.sequencial_produto = :sequencial_produto)\n"
                       "       else CAST(:id_lote_separacao AS numeric) end"));
    Q_PreEtiquetaQtdAmostra.setSql(
        QStringLiteral("select count(*) as qtd_amostras from kavro_pcp.pre_etiqueta\n"
                       " where id_lote_separacao = :id_lote_separacao and amostra = 'S'"));
    Q_PreEtiqueta.setSql(sqlPreEtiquetaDoLote());
    Q_BuscaOPAtiva.setSql(QStringLiteral(
        "select x.*, x.qtde_maxima_kg_lote - x.peso_liquido as restante from (\n"
        "select t.id_tabela_pcp, t.descricao, t.prioridade, t.data_fechamento, t.usuario_fechamento, "
        "t.situacao,\n"
        "       i.quantidade_produzir, d.programado_op, d.qtde_maxima_kg_lote,\n"
        "       COALESCE((select sum(pe.peso_liquido) from kavro_pcp.pre_etiqueta pe\n"
        "                  where pe.id_tabela_pcp = t.id_tabela_pcp and pe.sequencial_produto = "
        ":sequencial_produto\n"
        "                    and pe.id_lote_separacao is not null), 0) as peso_liquido\n"
        // The line's orders of the day first (SQLite keeps a cross join's order): by the product, its
        // items of every order ever made would be read.
        "  from kavro_pcp.tabela_pcp t\n"
        "  cross join kavro_pcp.item_tabela_pcp i\n"
        "  join kavro_ven.ordem_venda ov on ov.id_ordem_venda = i.id_ordem_venda\n"
        "  join kavro_pec.destino_abate d on d.id_destino_abate = ov.id_destino_abate\n"
        " where i.id_tabela_pcp = t.id_tabela_pcp and i.sequencial_produto = :sequencial_produto\n"
        "   and t.id_linha_producao = :id_linha_producao and d.id_destino_abate = :id_destino_abate\n"
        "   and t.data_programacao >= :data_producao and t.data_programacao < :data_seguinte\n"
        "   and not exists (select 1 from kavro_pcp.pre_etiqueta u\n"
        "                    where u.id_tabela_pcp = t.id_tabela_pcp and u.sequencial_produto = "
        ":sequencial_produto\n"
        "                      and u.ultima_etiqueta_lote = 1)) x\n"
        " order by x.prioridade NULLS LAST, x.id_tabela_pcp"));
    Q_InsereLoteSeparacao.setSql(QStringLiteral(
        "insert into kavro_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote, "
        "sequencial_produto,\n"
        "       sequencia_lote, peso_limite_lote, peso_produzido, total_amostras, situacao)\n"
        "values (:id_lote_separacao, :codigo_empresa, :data_lote, :sequencial_produto, :sequencia_lote,\n"
        "       :peso_limite_lote, :peso_produzido, :total_amostras, :situacao)"));
    Q_AlteraPreEtiqueta.setSql(QStringLiteral(
        "update kavro_pcp.pre_etiqueta\n"
        "   set peso_liquido = :peso_liquido, tara = :tara, pecas = :pecas, id_lote_separacao = "
        ":id_lote_separacao,\n"
        "       data_criacao = :data_criacao, sequencia_etiqueta = :sequencia_etiqueta, amostra = :amostra,\n"
        "       amostra_automatica = :amostra_automatica, user_separacao_amostra = :user_separacao_amostra,\n"
        "       data_separacao_amostra = :data_separacao_amostra, ultima_etiqueta_lote = "
        ":ultima_etiqueta_lote,\n"
        "       id_tabela_pcp = :id_tabela_pcp\n"
        " where id_pre_etiqueta = :id_pre_etiqueta"));
}

void TProcessamentoCaixa::AbrePreEtiqueta(double idPreEtiqueta, double ordem)
{
    static const QString doLote = sqlPreEtiquetaDoLote();
    static const QString daCaixa = sqlPreEtiquetaDaCaixa();
    Q_PreEtiqueta.close();
    // Pre-label 0 is any: the newest lot's.
    Q_PreEtiqueta.setSql(idPreEtiqueta == 0 ? doLote : daCaixa);
    if (idPreEtiqueta == 0)
        Q_PreEtiqueta.paramByName(QStringLiteral("DATA_LOTE")).setAsDate(p_data);
    else
        Q_PreEtiqueta.paramByName(QStringLiteral("ID_PRE_ETIQUETA")).setAsFloat(idPreEtiqueta);
    Q_PreEtiqueta.paramByName(QStringLiteral("SEQUENCIAL_PRODUTO"))
        .setAsFloat(caixa.FSequencialProduto.toDouble());
    Q_PreEtiqueta.paramByName(QStringLiteral("ID_TABELA_PCP")).setAsFloat(ordem);
    // Pre-labels are stamped with the server's time: the production day runs from its start hour
    // to the next day's, so a box weighed before the day's start belongs to the day before.
    const QString inicio = texto(Q_Parametros, "hora_inicio_dia");
    Q_PreEtiqueta.paramByName(QStringLiteral("DATA_PRODUCAO"))
        .setAsDateTime(InicioDiaProducao(p_data, inicio));
    Q_PreEtiqueta.paramByName(QStringLiteral("DATA_SEGUINTE"))
        .setAsDateTime(InicioDiaProducao(p_data.addDays(1), inicio));
    Q_PreEtiqueta.open();
    Q_PreEtiqueta.first();
}

void TProcessamentoCaixa::PreparaLoteSeparacao(double idLote)
{
    Q_LoteSeparacao.close();
    Q_LoteSeparacao.paramByName(QStringLiteral("data_producao")).setAsDate(p_data);
    Q_LoteSeparacao.paramByName(QStringLiteral("sequencial_produto"))
        .setAsFloat(caixa.FSequencialProduto.toDouble());
    Q_LoteSeparacao.paramByName(QStringLiteral("id_lote_separacao")).setAsFloat(idLote);
}

void TProcessamentoCaixa::AbreLoteSeparacao(double idLote)
{
    PreparaLoteSeparacao(idLote);
    Q_LoteSeparacao.open();
}

double TProcessamentoCaixa::OrdemDaCaixa()
{
    return Q_DetalhesProduto.hasParam(QStringLiteral("ordem_producao"))
        ? Q_DetalhesProduto.paramByName(QStringLiteral("ordem_producao")).bound().value.toDouble()
        : 0;
}

// What the order's destination is read by: the box's order and product.
QVariantList TProcessamentoCaixa::ChaveDestinoOP()
{
    return { OrdemDaCaixa(), caixa.FSequencialProduto.toDouble() };
}

void TProcessamentoCaixa::PreparaDestinoOP(const QVariantList& chave)
{
    Q_DestinoOP.close();
    Q_DestinoOP.paramByName(QStringLiteral("id_tabela_pcp")).setAsFloat(chave[0].toDouble());
    Q_DestinoOP.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(chave[1].toDouble());
}

void TProcessamentoCaixa::SeparacaoLote()
{
    const double ordem = OrdemDaCaixa();
    const double peso = Peso_Gravar;
    // Read with the piece control when it named this order and product: taken once.
    const QVariantList chave = ChaveDestinoOP();
    if (std::exchange(destinoLido_, std::nullopt) != chave) {
        PreparaDestinoOP(chave);
        Q_DestinoOP.open();
    }
    if (Q_DestinoOP.isEmpty() || numero(Q_DestinoOP, "utiliza_separacao_lote") != 1)
        return;

    // Which lot is current, and what it holds, as the unit that chose one last committed it: two
    // stations never take the same position, nor write open a lot the other closed.
    OrdemTravas::PreparaLoteDoDia(Q_TravaLote, caixa.FSequencialProduto.toDouble(), p_data);
    PreparaLoteSeparacao(0);
    Query::openTogether({ &Q_TravaLote, &Q_LoteSeparacao });
    const double idLoteAtual = numero(Q_LoteSeparacao, "id_lote_separacao");
    // A closed lot takes no further box, whatever its weight: its last box was sampled as such.
    const bool loteAtualAberto = texto(Q_LoteSeparacao, "situacao") != QLatin1String("F");
    Q_PreEtiquetaQtdAmostra.close();
    Q_PreEtiquetaQtdAmostra.paramByName(QStringLiteral("id_lote_separacao")).setAsFloat(idLoteAtual);
    Q_PreEtiquetaQtdAmostra.open();
    const double amostrasNoLote = numero(Q_PreEtiquetaQtdAmostra, "qtd_amostras");
    AbrePreEtiqueta(0, ordem);
    const double media = numero(Q_PreEtiqueta, "media_peso_liquido");

    if (numero(Q_DestinoOP, "controle_lote_por_op") == 1 && !ControleLotePorOP(ordem, idLoteAtual, media))
        return;

    const double total = numero(Q_PreEtiqueta, "total_peso_liquido") + peso;
    const double limite = numero(Q_LoteSeparacao, "peso_limite_lote");
    const auto criacao = Q_PreEtiqueta.fieldByName(QStringLiteral("data_criacao"));
    const double parado = criacao.isNull() ? HUGE_VAL : criacao.asDateTime().secsTo(agora()) / 86400.0;
    double idLote = idLoteAtual;
    int posicao = 1;
    escritas_.loteFechado = 0;
    if (loteAtualAberto && total < limite && parado <= numero(Q_DestinoOP, "tempo_parada_lote")) {
        posicao = int(numero(Q_PreEtiqueta, "ultima_sequencia")) + 1;
        ultimaCaixaLote = total + media > limite;
        Q_Aux.close();
        Q_Aux.setSql(QStringLiteral(
            " UPDATE KAVRO_PCP.LOTE_SEPARACAO \n    SET PESO_PRODUZIDO = COALESCE(PESO_PRODUZIDO, 0) + "
            ":PESO\n"
            "      , SITUACAO       = :SITUACAO\n  WHERE ID_LOTE_SEPARACAO = :ID_LOTE_SEPARACAO "));
        // Added by the server: a box of another session meanwhile is not overwritten.
        Q_Aux.paramByName(QStringLiteral("PESO")).setAsFloat(peso);
        Q_Aux.paramByName(QStringLiteral("SITUACAO"))
            .setAsString(ultimaCaixaLote ? QStringLiteral("F") : QStringLiteral("A"));
        Q_Aux.paramByName(QStringLiteral("ID_LOTE_SEPARACAO")).setAsFloat(idLote);
        Q_Aux.execSql();
        if (ultimaCaixaLote)
            escritas_.loteFechado = idLote;
    } else {
        if (idLoteAtual != 0 && loteAtualAberto)
            escritas_.loteFechado = idLoteAtual;
        AbreNovoLote(idLoteAtual, idLote);
        escritas_.loteAberto = true;
    }
    escritas_.idLote = idLote;
    escritas_.tempoParadaLote = numero(Q_DestinoOP, "tempo_parada_lote");
    AtualizaPreEtiqueta(ordem, idLote, posicao, amostrasNoLote, media);
}

bool TProcessamentoCaixa::ControleLotePorOP(double ordem, double idLoteAtual, double media)
{
    const double peso = Peso_Gravar;
    const double produzir = numero(Q_DestinoOP, "quantidade_produzir");
    if (idLoteAtual != 0 && numero(Q_PreEtiqueta, "total_peso_liquido") + peso > produzir) {
        caixa.vERRO = ERROR_0021;
        return false;
    }
    Q_BuscaOPAtiva.close();
    Q_BuscaOPAtiva.paramByName(QStringLiteral("id_destino_abate"))
        .setAsFloat(numero(Q_DestinoOP, "id_destino_abate"));
    Q_BuscaOPAtiva.paramByName(QStringLiteral("id_linha_producao")).setAsFloat(caixa.vLinhaProducao);
    Q_BuscaOPAtiva.paramByName(QStringLiteral("sequencial_produto"))
        .setAsFloat(caixa.FSequencialProduto.toDouble());
    Q_BuscaOPAtiva.paramByName(QStringLiteral("data_producao")).setAsDate(p_data);
    Q_BuscaOPAtiva.paramByName(QStringLiteral("data_seguinte")).setAsDate(p_data.addDays(1));
    Q_BuscaOPAtiva.open();
    for (Q_BuscaOPAtiva.first(); !Q_BuscaOPAtiva.eof(); Q_BuscaOPAtiva.next()) {
        if (numero(Q_BuscaOPAtiva, "id_tabela_pcp") == ordem
            && numero(Q_BuscaOPAtiva, "restante") - peso < 0) {
            caixa.vERRO = ERROR_0021;
            return false;
        }
    }
    for (Q_BuscaOPAtiva.first(); !Q_BuscaOPAtiva.eof(); Q_BuscaOPAtiva.next()) {
        const double restante = numero(Q_BuscaOPAtiva, "restante");
        if (numero(Q_BuscaOPAtiva, "id_tabela_pcp") != ordem && restante - media > 0
            && numero(Q_BuscaOPAtiva, "peso_liquido") > 0) {
            caixa.vERRO = QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( ")
                + texto(Q_BuscaOPAtiva, "id_tabela_pcp") + QStringLiteral(" ), falta pesar ")
                + formataPeso(restante) + QStringLiteral(" Kg, é necessário concluir a mesma!");
            return false;
        }
    }
    return true;
}

void TProcessamentoCaixa::AbreNovoLote(double idLoteAtual, double& idLote)
{
    Q_Aux.close();
    Q_Aux.setSql(QStringLiteral(" UPDATE KAVRO_PCP.LOTE_SEPARACAO SET SITUACAO = 'F'\n  WHERE "
                                "ID_LOTE_SEPARACAO = :ID_LOTE_SEPARACAO "));
    Q_Aux.paramByName(QStringLiteral("ID_LOTE_SEPARACAO")).setAsFloat(idLoteAtual);
    Q_Aux.execSql();

    // The day's sequence counts the lots of every product.
    Q_Aux.close();
    Q_Aux.setSql(QStringLiteral(" select max(l.sequencia_lote) sequencia_lote from kavro_pcp.lote_separacao l"
                                " where l.data_lote = :data_lote"));
    Q_Aux.paramByName(QStringLiteral("data_lote")).setAsDate(p_data);
    Q_Aux.open();
    const double sequencia = numero(Q_Aux, "sequencia_lote") + 1;

    idLote = ProximoSequencial(QStringLiteral("KAVRO_PCP.SQ_LOTE_SEPARACAO"));
    const Query& d = Q_DestinoOP;
    const double limite = numero(d, "controle_lote_por_op") == 1 ? numero(d, "quantidade_produzir")
                                                                 : numero(d, "qtde_maxima_kg_lote");
    Q_InsereLoteSeparacao.paramByName(QStringLiteral("id_lote_separacao")).setAsFloat(idLote);
    Q_InsereLoteSeparacao.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(caixa.vEmpresa);
    Q_InsereLoteSeparacao.paramByName(QStringLiteral("data_lote")).setAsDate(p_data);
    Q_InsereLoteSeparacao.paramByName(QStringLiteral("sequencial_produto"))
        .setAsFloat(caixa.FSequencialProduto.toDouble());
    Q_InsereLoteSeparacao.paramByName(QStringLiteral("sequencia_lote")).setAsFloat(sequencia);
    Q_InsereLoteSeparacao.paramByName(QStringLiteral("peso_limite_lote")).setAsFloat(limite);
    Q_InsereLoteSeparacao.paramByName(QStringLiteral("peso_produzido")).setAsFloat(Peso_Gravar);
    Q_InsereLoteSeparacao.paramByName(QStringLiteral("total_amostras"))
        .setAsFloat(numero(d, "coleta_primeira_caixa_lote") + numero(d, "coleta_ultima_caixa_lote")
            + numero(d, "qtde_caixa_coleta_lote"));
    Q_InsereLoteSeparacao.paramByName(QStringLiteral("situacao")).setAsString(QStringLiteral("A"));
    Q_InsereLoteSeparacao.execSql();

    // The first box of a lot is never its last one, whatever the previous box was.
    ultimaCaixaLote = false;
    AbreLoteSeparacao(idLote);
    SorteiaPosicoes(idLote);
}

// The new lot's positions belong to the box's unit: the thread takes them once the unit commits
// (AdotaPosicoesSorteadas), so that a unit rolled back leaves the thread's positions as they were.
// Outside a unit every statement commits by itself, and so do they.
void TProcessamentoCaixa::SorteiaPosicoes(double idLote)
{
    posicoesSorteadas_ = PosicoesLote { idLote, {} };
    const double pesoProduto = numero(Q_DestinoOP, "peso_liquido_produto");
    const int k = int(numero(Q_DestinoOP, "qtde_caixa_coleta_lote"));
    if (k > 0 && pesoProduto > 0) { // else no spacing can be derived: no random positions
        const int n = int(numero(Q_LoteSeparacao, "peso_limite_lote") / pesoProduto);
        const int passo = n / k;
        const int primeira = int(numero(Q_DestinoOP, "coleta_primeira_caixa_lote"));
        int low = primeira + 1;
        int high = primeira + passo + 1;
        for (int i = 0; i < k; ++i) {
            const int posicao = high <= low ? low : sorteio(low, high);
            posicoesSorteadas_->posicoes.append(posicao);
            low = posicao + 2;
            high = low + passo;
        }
    }
    if (!unidade_)
        AdotaPosicoesSorteadas();
}

void TProcessamentoCaixa::AdotaPosicoesSorteadas()
{
    if (!posicoesSorteadas_)
        return;
    posicoesAnteriores_ = { lotePosicoesAleatorias, posicoesAleatorias };
    lotePosicoesAleatorias = posicoesSorteadas_->lote;
    posicoesAleatorias = std::exchange(posicoesSorteadas_, std::nullopt)->posicoes;
}

// The lot whose positions the thread held last was taken out again: those of the lot before are back.
void TProcessamentoCaixa::EsqueceLoteSorteado(double idLote)
{
    if (idLote != lotePosicoesAleatorias)
        return;
    lotePosicoesAleatorias = posicoesAnteriores_.lote;
    posicoesAleatorias = posicoesAnteriores_.posicoes;
    posicoesAnteriores_ = {};
}

// Only the thread that opened a lot holds its positions: a lot another station opened (or one
// opened before a restart) has no random samples here.
QList<int> TProcessamentoCaixa::PosicoesDoLote(double idLote) const
{
    if (posicoesSorteadas_ && posicoesSorteadas_->lote == idLote)
        return posicoesSorteadas_->posicoes;
    return lotePosicoesAleatorias == idLote ? posicoesAleatorias : QList<int>();
}

void TProcessamentoCaixa::AtualizaPreEtiqueta(
    double ordem, double idLote, int posicao, double amostrasNoLote, double media)
{
    const double peso = Peso_Gravar;
    const QDateTime agoraServidor = agora();
    Query& u = Q_AlteraPreEtiqueta;
    u.paramByName(QStringLiteral("peso_liquido")).setAsFloat(peso);
    u.paramByName(QStringLiteral("tara")).setAsFloat(p_tara);
    u.paramByName(QStringLiteral("pecas")).setAsFloat(caixa.FPecas.toDouble());
    u.paramByName(QStringLiteral("id_lote_separacao")).setAsFloat(idLote);
    u.paramByName(QStringLiteral("data_criacao")).setAsDateTime(agoraServidor);
    u.paramByName(QStringLiteral("sequencia_etiqueta")).setAsFloat(posicao);
    u.paramByName(QStringLiteral("id_tabela_pcp")).setAsFloat(ordem);

    const double idPreEtiqueta = caixa.FNumeroCaixa.toDouble();
    AbrePreEtiqueta(idPreEtiqueta, 0);
    u.paramByName(QStringLiteral("amostra")).setAsString(QStringLiteral("N"));
    u.paramByName(QStringLiteral("amostra_automatica"))
        .setAsFloat(numero(Q_PreEtiqueta, "amostra_automatica"));
    u.paramByName(QStringLiteral("data_separacao_amostra"))
        .setValue(Q_PreEtiqueta.fieldByName(QStringLiteral("data_separacao_amostra")).value());
    u.paramByName(QStringLiteral("user_separacao_amostra"))
        .setAsString(texto(Q_PreEtiqueta, "user_separacao_amostra"));

    const Query& d = Q_DestinoOP;
    const double produzir = numero(d, "quantidade_produzir");
    const double pesoProduzidoLote = numero(Q_LoteSeparacao, "peso_produzido");
    bool amostra = false;
    if (numero(d, "utiliza_coleta_lote") == 1) {
        if ((numero(d, "coleta_primeira_caixa_lote") == 1 && posicao == 1)
            || (numero(d, "coleta_ultima_caixa_lote") == 1 && ultimaCaixaLote)
            || pesoProduzidoLote + media >= produzir)
            amostra = true;
        else if (numero(d, "coleta_aleatoria_caixa_lote") != 1)
            caixa.vERRO = ERROR_0018;
        else
            amostra = PosicoesDoLote(idLote).contains(posicao);
    }
    if (amostra) {
        u.paramByName(QStringLiteral("amostra")).setAsString(QStringLiteral("S"));
        u.paramByName(QStringLiteral("amostra_automatica")).setAsFloat(1);
        u.paramByName(QStringLiteral("data_separacao_amostra")).setAsDateTime(agoraServidor);
        u.paramByName(QStringLiteral("user_separacao_amostra")).setAsString(UsuarioBanco());
        caixa.vERRO = ERROR_0020;
    }
    const double limite = numero(Q_LoteSeparacao, "peso_limite_lote");
    const bool continua = numero(Q_LoteSeparacao, "total_amostras") > amostrasNoLote
        && pesoProduzidoLote + media < produzir
        && numero(Q_PreEtiqueta, "total_peso_liquido") + peso <= limite;
    u.paramByName(QStringLiteral("ultima_etiqueta_lote")).setAsFloat(continua ? 0 : 1);
    u.paramByName(QStringLiteral("id_pre_etiqueta")).setAsFloat(idPreEtiqueta);
    u.execSql();
    escritas_.preEtiquetaAlterada = true;
}
